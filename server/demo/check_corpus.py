#!/usr/bin/env python3
"""Check the demo corpus (server/demo/*.jsonl) and print its make-up.

Usage: check_corpus.py [DIR]   (DIR defaults to the folder of this script)
Exits 1 when any story breaks a rule, 0 otherwise.
"""
import collections
import html.parser
import json
import pathlib
import re
import sys
import urllib.parse

FIELDS = ("slug", "title", "description", "content", "link",
          "category", "mediatype", "age_days", "hour", "minute")
CATEGORIES = ("news", "science", "patient", "resources", "jobs")
MEDIATYPES = ("podcasts", "blogs", "youtube", "twitter", "web")
# Disjoint slices of the app's time windows: week, month, three and six months.
BUCKETS = (("0-6", 0, 6), ("7-30", 7, 30), ("31-90", 31, 90), ("91-180", 91, 180))
MIN_PER_BUCKET = 3
MIN_TOTAL = 320
# The two default Insights search these; the counts keep their maps full.
KEYWORD_TOPICS = {
    "kw:monoclonal-antibodies": (80, lambda t: "monoclonal" in t and "antibod" in t),
    "kw:biosimilars": (70, lambda t: "biosimilar" in t),
}
SLUG_RE = re.compile(r"^[a-z0-9]+(?:-[a-z0-9]+)*$")
SENTENCE_END_RE = re.compile(r"[.!?][\"'’”)]*(?:\s+|$)")
ALLOWED_TAGS = {"p", "b", "i", "ul", "li", "a"}
BLOCK_TAGS = {"p", "ul"}
ENTITY_RE = re.compile(r"&(?:[a-zA-Z]+|#[0-9]+|#x[0-9a-fA-F]+);")


class MarkupCheck(html.parser.HTMLParser):
    """Collects the faults of a story's HTML and counts its top-level blocks."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack, self.faults, self.blocks = [], [], 0

    def handle_starttag(self, tag, attrs):
        if tag not in ALLOWED_TAGS:
            self.faults.append("tag <%s> not allowed" % tag)
        if tag == "a":
            href = dict(attrs).get("href") or ""
            if not href.startswith("https://"):
                self.faults.append("link %r is not https" % href)
        elif attrs:
            self.faults.append("<%s> carries attributes" % tag)
        if not self.stack:
            if tag in BLOCK_TAGS:
                self.blocks += 1
            else:
                self.faults.append("<%s> outside a paragraph or list" % tag)
        self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.faults.append("unbalanced </%s>" % tag)
            return
        self.stack.pop()

    def handle_data(self, data):
        if not self.stack and data.strip():
            self.faults.append("text outside a block: %r" % data.strip()[:30])


def count_sentences(text):
    return len([s for s in SENTENCE_END_RE.split(text.strip()) if s.strip()])


def check_markup(content):
    faults = []
    for m in re.finditer(r"&", content):
        if not ENTITY_RE.match(content, m.start()):
            faults.append("bare '&' at %d (write &amp;)" % m.start())
    for m in re.finditer(r"<", content):
        if not re.match(r"</?[a-z]+[\s>]", content[m.start():]):
            faults.append("bare '<' at %d (write &lt;)" % m.start())
    p = MarkupCheck()
    p.feed(content)
    p.close()
    if p.stack:
        faults.append("unclosed <%s>" % p.stack[-1])
    return faults + p.faults, p.blocks


def is_markup(content):
    return content.lstrip().startswith("<")


def check_story(s, where, seen_slugs, seen_links, seen_titles):
    errs = []
    if not isinstance(s, dict):
        return ["not a JSON object"]
    keys = set(s)
    if keys != set(FIELDS):
        missing, extra = set(FIELDS) - keys, keys - set(FIELDS)
        return ["fields: missing %s, extra %s" % (sorted(missing), sorted(extra))]
    for k in FIELDS[:7]:
        if not isinstance(s[k], str) or not s[k].strip():
            errs.append("%s must be a non-empty string" % k)
    for k, lo, hi in (("age_days", 0, 180), ("hour", 0, 23), ("minute", 0, 59)):
        v = s[k]
        if isinstance(v, bool) or not isinstance(v, int) or not lo <= v <= hi:
            errs.append("%s must be a whole number %d to %d, is %r" % (k, lo, hi, v))
    if errs:
        return errs
    if not SLUG_RE.match(s["slug"]):
        errs.append("slug %r has characters other than a-z, 0-9 and single hyphens" % s["slug"])
    if s["slug"] in seen_slugs:
        errs.append("slug %r already used at %s" % (s["slug"], seen_slugs[s["slug"]]))
    seen_slugs.setdefault(s["slug"], where)
    # Ingest deduplicates by link, so a shared link would silently drop a story.
    if s["link"] in seen_links:
        errs.append("link already used at %s" % seen_links[s["link"]])
    seen_links.setdefault(s["link"], where)
    if s["title"].lower() in seen_titles:
        errs.append("title already used at %s" % seen_titles[s["title"].lower()])
    seen_titles.setdefault(s["title"].lower(), where)
    if not 30 <= len(s["title"]) <= 110:
        errs.append("title is %d characters, not 30-110" % len(s["title"]))
    if "\n" in s["title"] or "<" in s["title"]:
        errs.append("title holds a line feed or markup")
    n = count_sentences(s["description"])
    if not 1 <= n <= 3:
        errs.append("description has %d sentences, not 1-3" % n)
    if "<" in s["description"] and re.search(r"</?[a-z]+[\s>]", s["description"]):
        errs.append("description holds markup")
    # Plain texts reach the reader unchanged, so an entity would show as typed.
    for k in ("title", "description"):
        if ENTITY_RE.search(s[k]):
            errs.append("%s holds an HTML entity; write the character itself" % k)
    url = urllib.parse.urlsplit(s["link"])
    host = url.hostname or ""
    if url.scheme != "https" or not host.endswith(".example") or " " in s["link"]:
        errs.append("link %r is not an https URL on a .example domain" % s["link"])
    if s["category"] not in CATEGORIES:
        errs.append("category %r unknown" % s["category"])
    if s["mediatype"] not in MEDIATYPES:
        errs.append("mediatype %r unknown" % s["mediatype"])
    c = s["content"]
    if is_markup(c):
        faults, paras = check_markup(c)
        errs += faults
    else:
        if re.search(r"</?(?:p|b|i|ul|li|a)[\s>]", c):
            errs.append("plain content holds tags but does not start with one")
        if ENTITY_RE.search(c):
            errs.append("plain content holds an HTML entity; write the character itself")
        paras = len([p for p in c.split("\n\n") if p.strip()])
    if not 3 <= paras <= 7:
        errs.append("content has %d paragraphs, not 3-7" % paras)
    if s["mediatype"] == "twitter" and len(c) > 1200:
        errs.append("tweet content is %d characters; keep it short" % len(c))
    return errs


def bucket_of(age):
    for name, lo, hi in BUCKETS:
        if lo <= age <= hi:
            return name
    return "?"


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent
    files = sorted(folder.glob("*.jsonl"))
    if not files:
        print("no *.jsonl files in %s" % folder)
        return 1
    errors = []
    stories = []  # (file stem, story)
    seen_slugs, seen_links, seen_titles = {}, {}, {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            for lineno, line in enumerate(f, 1):
                where = "%s:%d" % (path.name, lineno)
                if not line.strip():
                    errors.append("%s: empty line" % where)
                    continue
                try:
                    s = json.loads(line)
                except json.JSONDecodeError as e:
                    errors.append("%s: does not parse: %s" % (where, e))
                    continue
                errs = check_story(s, where, seen_slugs, seen_links, seen_titles)
                errors += ["%s: %s" % (where, e) for e in errs]
                if isinstance(s, dict) and set(s) == set(FIELDS):
                    stories.append((path.stem, s))

    valid = [(t, s) for t, s in stories
             if s.get("category") in CATEGORIES and s.get("mediatype") in MEDIATYPES
             and isinstance(s.get("age_days"), int)]
    topics = collections.defaultdict(list)
    for stem, s in valid:
        topics[stem].append(s)
        text = " ".join((s["title"], s["description"], s["content"])).lower()
        for name, (_, test) in KEYWORD_TOPICS.items():
            if test(text):
                topics[name].append(s)

    def show(title, counter, keys):
        print("%-11s " % title + "  ".join("%s %d" % (k, counter.get(k, 0)) for k in keys))

    print("stories: %d in %d files" % (len(stories), len(files)))
    if len(stories) < MIN_TOTAL:
        errors.append("only %d stories, want at least %d" % (len(stories), MIN_TOTAL))
    show("category:", collections.Counter(s["category"] for _, s in valid), CATEGORIES)
    show("mediatype:", collections.Counter(s["mediatype"] for _, s in valid), MEDIATYPES)
    show("age:", collections.Counter(bucket_of(s["age_days"]) for _, s in valid),
         [b[0] for b in BUCKETS])
    print("age 0: %d   markup: %d   with %%: %d   with &: %d   non-ASCII: %d" % (
        sum(s["age_days"] == 0 for _, s in valid),
        sum(is_markup(s["content"]) for _, s in valid),
        sum("%" in s["title"] + s["description"] + s["content"] for _, s in valid),
        sum("&" in s["title"] + s["description"] + s["content"] for _, s in valid),
        sum(any(ord(ch) > 127 for ch in s["title"] + s["description"] + s["content"])
            for _, s in valid)))
    print()
    print("%-26s %5s  %s" % ("topic", "count", "age buckets / categories / media types"))
    for name in sorted(topics, key=lambda n: (n.startswith("kw:"), n)):
        items = topics[name]
        ages = collections.Counter(bucket_of(s["age_days"]) for s in items)
        cats = collections.Counter(s["category"] for s in items)
        meds = collections.Counter(s["mediatype"] for s in items)
        print("%-26s %5d  %s | %s | %s" % (
            name, len(items),
            " ".join("%d" % ages.get(b[0], 0) for b in BUCKETS),
            " ".join("%s%d" % (c[:3], cats.get(c, 0)) for c in CATEGORIES),
            " ".join("%s%d" % (m[:3], meds.get(m, 0)) for m in MEDIATYPES)))
        for b in BUCKETS:
            if ages.get(b[0], 0) < MIN_PER_BUCKET:
                errors.append("topic %s: %d stories aged %s days, want at least %d"
                              % (name, ages.get(b[0], 0), b[0], MIN_PER_BUCKET))
        if name in KEYWORD_TOPICS:
            want = KEYWORD_TOPICS[name][0]
            if len(items) < want:
                errors.append("topic %s: %d stories, want at least %d" % (name, len(items), want))
            for c in CATEGORIES:
                if not cats.get(c):
                    errors.append("topic %s: no story in category %s" % (name, c))
            for m in MEDIATYPES:
                if not meds.get(m):
                    errors.append("topic %s: no story of media type %s" % (name, m))
            if not any(s["age_days"] == 0 for s in items):
                errors.append("topic %s: no story of age 0" % name)
    for c in CATEGORIES:
        if not any(s["category"] == c for _, s in valid):
            errors.append("no story in category %s" % c)
    for m in MEDIATYPES:
        if not any(s["mediatype"] == m for _, s in valid):
            errors.append("no story of media type %s" % m)

    print()
    if errors:
        for e in errors:
            print("ERROR " + e)
        print("%d error(s)" % len(errors))
        return 1
    print("corpus OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
