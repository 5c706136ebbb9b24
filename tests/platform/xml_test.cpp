// The XML node reader: names as written, text values, no external entities, the size cap.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/xml.h"

namespace {

using platform::XmlNode;
using platform::parseXml;

// Every name and value of a tree, for searching it as a whole.
std::string flatten(const XmlNode& n) {
  // A node without text counts as empty, so `<a>x<b>1</b></a>` gives `<a>x<b>1`. The recursion
  // goes as deep as the tree, which is bounded by the depth parseXml accepts.
  std::string s = "<" + n.name + ">" + n.value.value_or("");
  for (const auto& c : n.children) s += flatten(c);
  return s;
}

TEST(Xml, NamesKeepTheirPrefixWithoutNamespaceDeclarations) {
  // The prefixes dodid and media are used here without being declared, and the document must still
  // parse.
  const auto doc = parseXml(
      "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Results</title>"
      "<item><title>A &amp; B &lt;c&gt; &#233;&#x41;</title><dodid:content><![CDATA[<p>Body & more</p>]]>"
      "</dodid:content><media:thumbnail url=\"x.png\"/></item></channel></rss>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name, "rss");
  ASSERT_EQ(doc->children.size(), 1u);
  const XmlNode& channel = doc->children[0];
  ASSERT_EQ(channel.children.size(), 2u);
  EXPECT_EQ(channel.children[0].value, "Results");
  const XmlNode& item = channel.children[1];
  ASSERT_EQ(item.children.size(), 3u);
  // The literal is split before the last A because A is a hex digit: written in one piece, the
  // escape would run on as \xa9A.
  EXPECT_EQ(item.children[0].value, "A & B <c> \xc3\xa9" "A");
  EXPECT_EQ(item.children[1].name, "dodid:content");
  EXPECT_EQ(item.children[1].value, "<p>Body & more</p>");
  EXPECT_EQ(item.children[2].name, "media:thumbnail");
  EXPECT_FALSE(item.children[2].value);  // attributes only: no text
}

TEST(Xml, TextAroundChildrenIsJoinedAndOrderKept) {
  const auto doc = parseXml("<a>x<b>1</b><c>2</c>y<b>3</b></a>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->value, "xy");
  ASSERT_EQ(doc->children.size(), 3u);
  // The joined names show document order: the second b comes after c and is not moved next to the
  // first.
  EXPECT_EQ(doc->children[0].name + doc->children[1].name + doc->children[2].name, "bcb");
  EXPECT_EQ(doc->children[2].value, "3");
}

TEST(Xml, MalformedDocumentsGiveNone) {
  // Besides broken tags, the rows cover blank input, two roots, and text before or after the root.
  for (const char* bad : {"", "   ", "plain text", "<a><b></a>", "<a>", "<a></b>", "<a>&bogus</a>x<",
                          "<a x=\"1></a>", "<a></a><b></b>", "<a/>trailing", "leading<a/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseXml(bad));
  }
}

std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<a>";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s;
}

TEST(Xml, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const struct {
    int levels;
    bool parses;
  } cases[] = {{platform::kXmlMaxDepth + 1, true}, {platform::kXmlMaxDepth + 2, false}, {100000, false},
               {1000000, false}};  // the last two: 700 KB and 7 MB, under the size cap
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    // The root r is itself one level, so nested gets one fewer and the document has exactly
    // c.levels elements on top of each other.
    const auto doc = parseXml("<r>" + nested(c.levels - 1) + "</r>");
    EXPECT_EQ(doc.has_value(), c.parses);
  }
  // The deepest accepted tree holds every level.
  auto doc = parseXml(nested(platform::kXmlMaxDepth + 1));
  ASSERT_TRUE(doc);
  int depth = 0;
  // This counts steps down from the root, not elements: three nested elements give 2. That is why
  // kXmlMaxDepth + 1 elements measure as kXmlMaxDepth.
  for (const XmlNode* n = &*doc; !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_EQ(depth, platform::kXmlMaxDepth);
}

TEST(Xml, ANulByteAnywhereIsNotADocument) {
  // The lengths are given because a string built from a bare literal would end at its first zero
  // byte. They must be counted again when a literal changes: `<a>x`, the zero, `y</a>` make 4 + 1
  // + 5 = 10.
  for (const std::string& bad : {std::string("<a>x\0y</a>", 10), std::string("<a>x</a>\0", 9),
                                std::string("\0<a/>", 5), std::string("<a b=\"\0\"/>", 10)}) {
    EXPECT_FALSE(parseXml(bad)) << bad.size();
  }
}

TEST(Xml, ExternalEntitiesAreNeverRead) {
  // The process id in the name keeps test runs going on at the same time from sharing the file.
  const auto secret = std::filesystem::temp_directory_path() / ("orvena-xxe-" + std::to_string(::getpid()));
  { std::ofstream(secret) << "TOP-SECRET-MARKER"; }
  const std::string uri = "file://" + secret.string();
  // Three ways to name the outside file: an entity used in the content, a parameter entity used
  // inside the DTD, and the DTD itself.
  const std::string docs[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + uri + "\">]><r><a>&xxe;</a></r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><r>&p;</r>",
      "<!DOCTYPE r SYSTEM \"" + uri + "\"><r>x</r>",
  };
  for (const auto& d : docs) {
    SCOPED_TRACE(d);
    const auto doc = parseXml(d);
    // Refusing the document and parsing it without the file's text both pass.
    if (doc) {
      EXPECT_EQ(flatten(*doc).find("TOP-SECRET"), std::string::npos) << flatten(*doc);
    }
  }
  std::filesystem::remove(secret);
}

TEST(Xml, InternalEntitiesAreNotExpanded) {
  // A nested-entity bomb stays small instead of growing exponentially.
  std::string dtd = "<!DOCTYPE r [<!ENTITY e0 \"lol\">";
  // Each entity names the one before it ten times, so e9 written out would be 10^9 copies of a
  // three-byte word, about 3 GB.
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&e" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  const auto doc = parseXml(dtd + "]><r>&e9;</r>");
  if (doc) {
    EXPECT_LT(flatten(*doc).size(), 100u);
  }
}

TEST(Xml, DocumentsOverTheSizeCapAreRefused) {
  const std::string small = "<r>" + std::string(90, 'x') + "</r>";  // 97 bytes
  // The cap is inclusive: 97 bytes pass a cap of 97 and fail one of 96.
  EXPECT_TRUE(parseXml(small, small.size()));
  EXPECT_FALSE(parseXml(small, small.size() - 1));
  std::string big = "<r>" + std::string(platform::kXmlMaxBytes, 'x') + "</r>";
  EXPECT_FALSE(parseXml(big));
  // The string is 7 bytes over the cap. Cutting it to the cap less 4 takes off the closing tag and
  // seven x, and putting the tag back makes it exactly as long as the cap.
  big.resize(platform::kXmlMaxBytes - 4);
  big += "</r>";
  EXPECT_TRUE(parseXml(big));
}

}  // namespace
