// What the LinkedIn client reads from the answer to a share.
#include <gtest/gtest.h>

#include "sharing/linkedIn.h"

namespace {

// Feeds JSON answers to readShareAnswer and compares the kind each gets; a number too large for an
// int must count as a refusal.
TEST(ServiceAnswers, StatusesOutsideTheRangeOfAnIntAreNoStatusCode) {
  using linkedIn::ShareAnswer;
  // 4294967497 is 2^32 + 201, so cutting it to 32 bits would read as 201, which is Posted.
  const struct {
    const char* text;
    ShareAnswer::Kind kind;
  } cases[] = {{"{}", ShareAnswer::Kind::Posted},
               {"{\"status\":201}", ShareAnswer::Kind::Posted},
               {"{\"status\":401}", ShareAnswer::Kind::SignedOut},
               {"{\"status\":1e300,\"message\":\"m\"}", ShareAnswer::Kind::Refused},
               {"{\"status\":-1e300}", ShareAnswer::Kind::Refused},
               {"{\"status\":4294967497}", ShareAnswer::Kind::Refused},
               {"[]", ShareAnswer::Kind::Failed}};
  for (const auto& c : cases) EXPECT_EQ(linkedIn::readShareAnswer(false, c.text).kind, c.kind) << c.text;
  // The same "{}" is Posted when the first argument is false.
  EXPECT_EQ(linkedIn::readShareAnswer(true, "{}").kind, ShareAnswer::Kind::Failed);
}

}  // namespace
