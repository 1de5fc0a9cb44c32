// The profile syntax on its own: a document read through its name indexes answers every read
// exactly as the same document searched in order.
#include "config/profile_syntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvane {
namespace {

using namespace std::string_literals;

// Parses the same bytes twice, indexes only one copy, and requires ReadProfile to answer alike on
// both, so the unindexed copy supplies the expected answers and none are listed by hand. A second
// test indexes first and writes afterwards, then checks both the reads and the serialised text.
TEST(ProfileSyntaxTest, IndexedReadsAgreeWithReadsInOrder) {
  const std::string files[] = {
      "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n",                    // duplicates: the first wins
      "top=0\r\n[A]\r\n;c=1\r\nx\r\n[B] tail\r\n y = v \r\n[]\r\nz=9\r\n",
      "\xEF\xBB\xBF[\xC9t\xE9]\r\nN\xE9=\"q\"\r\n",             // 8-bit names, a BOM, quotes
      "",
  };
  // No section (nullopt) and an empty name are separate requests, and the third document has a
  // literal [] header for the empty name to meet.
  const std::optional<std::string> sections[] = {std::nullopt, "S", "s", " A ", "B", "",
                                                 "\xC9t\xE9", "missing"};
  const std::optional<std::string> keys[] = {std::nullopt, "k", "K", ";c", "x", "y", "z",
                                             "top", "N\xE9", "none"};
  for (const std::string& bytes : files) {
    ProfileDocument inOrder = Parse(bytes);
    ProfileDocument indexed = Parse(bytes);
    IndexDocument(indexed);
    for (const auto& section : sections) {
      for (const auto& key : keys) {
        // Size 0 leaves no room, 2 is too short for the four letters of "dflt", and 255 exceeds
        // every document here.
        for (uint32_t size : {0u, 2u, 255u}) {
          ProfileRead a = ReadProfile(inOrder, section, key, "dflt", size);
          ProfileRead b = ReadProfile(indexed, section, key, "dflt", size);
          EXPECT_EQ(a.written, b.written) << section.value_or("(none)") << "/" << key.value_or("(none)");
          EXPECT_EQ(a.count, b.count);
        }
      }
    }
  }
}

TEST(ProfileSyntaxTest, AnIndexedDocumentStaysIndexedThroughWrites) {
  ProfileDocument doc = Parse("[A]\r\nx=1\r\n");
  IndexDocument(doc);
  // Section B does not exist when the index is built, so the later read finds it only if the write
  // is visible through the index.
  ASSERT_EQ(ApplyWrite(doc, "B", std::string("y"), std::string("2")), WriteOutcome::kChanged);
  ASSERT_EQ(ApplyWrite(doc, "A", std::string("x"), std::nullopt), WriteOutcome::kChanged);
  EXPECT_EQ(ReadProfile(doc, std::string("b"), std::string("Y"), "", 255).written, "2"s + '\0');
  EXPECT_EQ(ReadProfile(doc, std::string("A"), std::string("x"), "gone", 255).written,
            "gone"s + '\0');
  // Removing the last key of [A] leaves its header in place.
  EXPECT_EQ(Serialise(doc), "[A]\r\n[B]\r\ny=2\r\n");
}

}  // namespace
}  // namespace kelvane
