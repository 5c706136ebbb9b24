-- wrk script: the searches of the two default Insights, in turn. Their paths come from the
-- environment (INSIGHT_1, INSIGHT_2), since the dates depend on the day of the run.
local paths = { os.getenv("INSIGHT_1"), os.getenv("INSIGHT_2") }
local n = 0

request = function()
  n = n + 1
  return wrk.format("GET", paths[(n % 2) + 1])
end

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("requests=%d\nerrors=%d\nnon2xx=%d\nrps=%.1f\np50_us=%.1f\np99_us=%.1f\n",
    summary.requests, e.connect + e.read + e.write + e.status + e.timeout, e.status,
    summary.requests / (summary.duration / 1e6), latency:percentile(50), latency:percentile(99)))
end
