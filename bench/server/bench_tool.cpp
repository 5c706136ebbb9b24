// orvena-search-bench: the pieces of the search service benchmark that are not wrk.
//   corpus N FILE [SEED]   writes N generated stories in the JSON-lines corpus format
//   fts DB SECONDS THREADS times the raw ranked FTS5 query of each default Insight's keyword
//                          on THREADS connections at once and prints its percentiles
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/match_expression.h"
#include "server/sqlite_index.h"

namespace {

// --- corpus ---

struct Topic {
  const char* name;
  double weight;  // share of the stories that are mainly about it
  std::vector<const char*> phrases;
};

const std::vector<Topic>& topics() {
  static const std::vector<Topic> t = {
      {"antibodies", 0.06,
       {"monoclonal antibody", "monoclonal antibodies", "antibody", "bispecific antibody",
        "antibody-drug conjugate", "humanised monoclonal antibody", "IgG1 antibody", "epitope",
        "Fc engineering", "checkpoint inhibitor", "anti-IL-23 antibody", "antibody titre"}},
      {"biosimilars", 0.04,
       {"biosimilar", "biosimilars", "interchangeable biosimilar", "reference product",
        "adalimumab biosimilar", "switching study", "biosimilar uptake", "tender", "originator",
        "monoclonal antibody biosimilars", "price erosion", "extrapolation of indications"}},
      {"oncology", 0.12,
       {"tumour", "oncology", "overall survival", "progression-free survival", "metastatic",
        "immunotherapy", "solid tumours", "lymphoma", "biomarker", "antibody therapy",
        "response rate", "adjuvant setting"}},
      {"vaccines", 0.09,
       {"vaccine", "mRNA vaccine", "immunogenicity", "booster dose", "adjuvant", "seroconversion",
        "vaccination campaign", "influenza", "neutralising titres", "cold chain"}},
      {"gene therapy", 0.07,
       {"gene therapy", "AAV vector", "gene editing", "CRISPR", "transgene expression",
        "one-time treatment", "capsid", "durable expression", "viral vector manufacturing"}},
      {"cell therapy", 0.06,
       {"CAR-T", "cell therapy", "autologous", "allogeneic", "T cells", "cytokine release syndrome",
        "vein-to-vein time", "apheresis", "manufacturing slot"}},
      {"regulation", 0.11,
       {"regulator", "approval", "marketing authorisation", "label expansion", "advisory committee",
        "accelerated approval", "post-marketing requirement", "guidance", "inspection", "filing"}},
      {"clinical trials", 0.13,
       {"phase 3 trial", "phase 2 study", "primary endpoint", "randomised", "placebo",
        "enrolment", "top-line results", "interim analysis", "dose escalation", "investigators"}},
      {"patients", 0.10,
       {"patients", "caregivers", "patient advocacy", "quality of life", "access programme",
        "out-of-pocket cost", "support group", "adherence", "shared decision-making"}},
      {"jobs", 0.07,
       {"hiring", "vacancy", "senior scientist", "clinical research associate", "head of quality",
        "recruiting", "team expansion", "relocation package", "career fair"}},
      {"digital health", 0.06,
       {"digital therapeutic", "real-world data", "wearable", "remote monitoring", "telehealth",
        "machine learning model", "electronic health records", "decentralised trial"}},
      {"manufacturing", 0.05,
       {"bioreactor", "fill-finish", "supply chain", "capacity expansion", "contract manufacturer",
        "batch release", "continuous processing", "drug shortage"}},
  };
  return t;
}

constexpr std::array<const char*, 24> kCompanies = {
    "Halvard Biologics", "Nerith Pharma",   "Quillon Therapeutics", "Ostrava Bio",
    "Marelle Health",    "Tessary Labs",    "Corvane Medicines",    "Ilmari Biotech",
    "Pelagon",           "Syrinx Bio",      "Auberon Pharma",       "Kestrel Genomics",
    "Vantor",            "Brennhaven",      "Lumora Sciences",      "Dovetail Bio",
    "Arkwright Pharma",  "Solenne Therapeutics", "Zephra",          "Calloway Biologics",
    "Norrland Vaccines", "Thessaly Bio",    "Orrin Medical",        "Wyvern Therapeutics"};
constexpr std::array<const char*, 16> kVerbs = {
    "reports", "unveils", "expands", "wins approval for", "starts", "pauses", "doubles down on",
    "publishes data on", "licenses", "partners on", "files for", "completes", "scales up",
    "presents", "questions", "reviews"};
constexpr std::array<const char*, 60> kCommon = {
    "the", "of", "and", "to", "in", "a", "for", "on", "with", "that", "is", "was", "said", "by",
    "as", "at", "from", "its", "it", "be", "are", "has", "have", "will", "this", "were", "an",
    "which", "after", "more", "than", "company", "study", "data", "results", "year", "new",
    "drug", "treatment", "market", "first", "also", "but", "not", "who", "could", "two",
    "percent", "million", "week", "months", "while", "about", "their", "between", "group",
    "early", "team", "program", "over"};

class Words {
 public:
  explicit Words(std::mt19937_64& rng) {
    // A long tail of made-up words with Zipf-like frequencies, like the rare terms of news text.
    static constexpr std::array<const char*, 24> syllables = {
        "ka", "lor", "ven", "mi", "sta", "dre", "qua", "nel", "pho", "ri", "tan", "zu",
        "ber", "cal", "dio", "fen", "gor", "hul", "jas", "mon", "ox", "pry", "sel", "tri"};
    std::uniform_int_distribution<int> count(2, 4), pick(0, syllables.size() - 1);
    for (int i = 0; i < 20000; ++i) {
      std::string w;
      for (int n = count(rng); n > 0; --n) w += syllables[pick(rng)];
      tail_.push_back(w);
      double weight = 1.0 / (i + 10);
      cdf_.push_back((cdf_.empty() ? 0.0 : cdf_.back()) + weight);
    }
  }
  const std::string& rare(std::mt19937_64& rng) const {
    std::uniform_real_distribution<double> u(0.0, cdf_.back());
    return tail_[std::lower_bound(cdf_.begin(), cdf_.end(), u(rng)) - cdf_.begin()];
  }

 private:
  std::vector<std::string> tail_;
  std::vector<double> cdf_;
};

template <class T>
const T& pickFrom(const std::vector<T>& v, std::mt19937_64& rng) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}
template <class T, size_t N>
const T& pickFrom(const std::array<T, N>& v, std::mt19937_64& rng) {
  return v[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string sentence(const Topic& main, const Words& words, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> len(12, 24);
  std::string s;
  int n = len(rng);
  for (int i = 0; i < n; ++i) {
    double r = u(rng);
    std::string w;
    // Mostly about its own topic, now and then touching another one.
    if (r < 0.10) w = pickFrom(main.phrases, rng);
    else if (r < 0.102) w = pickFrom(pickFrom(topics(), rng).phrases, rng);
    else if (r < 0.12) w = pickFrom(kCompanies, rng);
    else if (r < 0.67) w = pickFrom(kCommon, rng);
    else w = words.rare(rng);
    if (!s.empty()) s += ' ';
    s += w;
  }
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + ".";
}

int writeCorpus(long count, const std::string& path, unsigned long seed) {
  std::mt19937_64 rng(seed);
  Words words(rng);
  std::vector<double> weights;
  for (const auto& t : topics()) weights.push_back(t.weight);
  std::discrete_distribution<size_t> topicOf(weights.begin(), weights.end());
  std::discrete_distribution<int> mediaOf({12, 20, 13, 15, 40});
  std::discrete_distribution<int> generalCategory({55, 30, 0, 15, 0});
  static const char* categories[] = {"news", "science", "patient", "resources", "jobs"};
  static const char* media[] = {"podcasts", "blogs", "youtube", "twitter", "web"};
  std::uniform_int_distribution<int> age(0, 180), hour(0, 23), minute(0, 59), paragraphs(4, 7),
      sentences(3, 5);
  std::ofstream out(path);
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    const Topic& t = topics()[topicOf(rng)];
    std::string category = t.name == std::string("jobs")       ? "jobs"
                           : t.name == std::string("patients") ? "patient"
                                                               : categories[generalCategory(rng)];
    std::string title = std::string(pickFrom(kCompanies, rng)) + " " + pickFrom(kVerbs, rng) + " " +
                        pickFrom(t.phrases, rng) + " " + words.rare(rng) + " programme";
    std::string description = sentence(t, words, rng) + " " + sentence(t, words, rng);
    std::string content;
    for (int p = paragraphs(rng); p > 0; --p) {
      content += "<p>";
      for (int s = sentences(rng); s > 0; --s) content += sentence(t, words, rng) + " ";
      content += "</p>\n";
    }
    std::string slug = "generated-" + std::to_string(i);
    nlohmann::json j = {{"slug", slug},
                        {"title", title},
                        {"description", description},
                        {"content", content},
                        {"link", "https://news.pharmawire.example/" + slug},
                        {"category", category},
                        {"mediatype", media[mediaOf(rng)]},
                        {"age_days", age(rng)},
                        {"hour", hour(rng)},
                        {"minute", minute(rng)}};
    out << j.dump() << '\n';
  }
  return out ? 0 : 1;
}

// --- raw FTS5 timing ---

int timeFts(const std::string& db, double seconds, int threads) {
  // The keywords of the two default Insights, as the service turns them into match expressions.
  const std::vector<std::string> keywords = {"Monoclonal Antibodies", "Biosimilars"};
  std::vector<std::string> expressions;
  for (const auto& k : keywords) expressions.push_back(*orvena::server::matchExpression(k));

  std::vector<std::vector<double>> samples(static_cast<size_t>(threads));
  std::atomic<bool> failed{false};
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      sqlite3* conn = nullptr;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
          sqlite3_exec(conn, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr) != SQLITE_OK ||
          sqlite3_prepare_v2(conn, orvena::server::kRankedMatchSql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::cerr << "cannot query " << db << ": " << sqlite3_errmsg(conn) << "\n";
        failed = true;
        sqlite3_close(conn);
        return;
      }
      size_t n = static_cast<size_t>(t);
      while (std::chrono::steady_clock::now() < until) {
        const std::string& e = expressions[n++ % expressions.size()];
        auto start = std::chrono::steady_clock::now();
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, e.data(), static_cast<int>(e.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, 20);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
        samples[static_cast<size_t>(t)].push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (rows == 0) failed = true;  // the generated corpus always matches both keywords
      }
      sqlite3_finalize(stmt);
      sqlite3_close(conn);
    });
  }
  for (auto& th : pool) th.join();
  if (failed) {
    std::cerr << "a raw query failed or found nothing\n";
    return 1;
  }
  std::vector<double> all;
  for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))]; };
  std::printf("raw_fts_threads=%d\nraw_fts_queries=%zu\nraw_fts_p50_us=%.1f\nraw_fts_p99_us=%.1f\n", threads,
              all.size(), pct(0.50), pct(0.99));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "corpus" && (argc == 4 || argc == 5))
    return writeCorpus(std::stol(argv[2]), argv[3], argc == 5 ? std::stoul(argv[4]) : 20261223UL);
  if (cmd == "fts" && argc == 5) return timeFts(argv[2], std::stod(argv[3]), std::stoi(argv[4]));
  std::cerr << "usage: orvena-search-bench corpus N FILE [SEED] | fts DB SECONDS THREADS\n";
  return 2;
}
