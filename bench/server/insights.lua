-- wrk script: replays the query mix (one search path a line, the file named by MIX), each
-- thread from its own place in it, so the threads do not ask the same things in step.
local threads = 0

function setup(thread)
  thread:set("offset", threads * 7919)
  threads = threads + 1
end

local paths = {}
local n = 0

function init(args)
  for line in io.lines(os.getenv("MIX")) do paths[#paths + 1] = line end
  n = (offset or 0) % #paths
end

request = function()
  n = n % #paths + 1
  return wrk.format("GET", paths[n])
end

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("requests=%d\nerrors=%d\nnon2xx=%d\nrps=%.1f\np50_us=%.1f\np99_us=%.1f\n",
    summary.requests, e.connect + e.read + e.write + e.status + e.timeout, e.status,
    summary.requests / (summary.duration / 1e6), latency:percentile(50), latency:percentile(99)))
end
