// Searching a listing by kind and by text.
#include "tools/tracer/listing_search.h"

#include <gtest/gtest.h>

#include "tools/tracer/testing/tracer_fixture.h"

namespace pcv::tracer {
namespace {

class ListingSearchTest : public testing::TracerTest {
 protected:
  void SetUp() override {
    TracerTest::SetUp();
    TraceConnection& c = conn(1);
    c.inUse = true;
    c.hasListingWindow = true;
    c.listingLines = {"--start of trace records--", "req> CreateWindow\t40",
                      "rep< GetGeometry\t80",        "evt- Expose\t120",
                      "req> MapWindow\t160",         "book= first mark\t200"};
    tracer_->current = 1;
  }
  int sel() { return conn(1).listingSelection; }
};

TEST_F(ListingSearchTest, KindsForwardAndBackward) {
  struct Step {
    uint16_t command;
    int from, to;  // selection before and after (-1: none)
    bool found;
  } steps[] = {
      {kCmdNextRequest, -1, 1, true},  {kCmdNextRequest, 1, 4, true},
      {kCmdNextRequest, 4, 4, false},  // the last request: nothing, selection kept
      {kCmdPrevRequest, 4, 1, true},   {kCmdPrevReply, 1, 1, false},
      {kCmdNextReply, 1, 2, true},     {kCmdNextEvent, 0, 3, true},
      {kCmdNextBookmark, 0, 5, true},  {kCmdNextError, 0, 0, false},
      {kCmdPrevEvent, -1, -1, false},  // backward with no selection finds nothing
  };
  for (const Step& s : steps) {
    conn(1).listingSelection = s.from;
    EXPECT_EQ(VKSearchListing(*tracer_, s.command), s.found) << s.command << " from " << s.from;
    EXPECT_EQ(sel(), s.to) << s.command << " from " << s.from;
  }
}

TEST_F(ListingSearchTest, TextBeforeTheTabWithTheCaseRule) {
  tracer_->searchText = "window";
  conn(1).listingSelection = -1;
  EXPECT_FALSE(VKSearchListing(*tracer_, kCmdNextString));  // case counts
  tracer_->caseInsensitive = true;
  EXPECT_TRUE(VKSearchListing(*tracer_, kCmdNextString));
  EXPECT_EQ(sel(), 1);
  EXPECT_TRUE(VKSearchListing(*tracer_, kCmdNextString));
  EXPECT_EQ(sel(), 4);
  // The offset after the tab is not searched.
  tracer_->searchText = "160";
  conn(1).listingSelection = -1;
  EXPECT_FALSE(VKSearchListing(*tracer_, kCmdNextString));
  // The first line is never examined going backward.
  tracer_->searchText = "start";
  conn(1).listingSelection = 1;
  EXPECT_FALSE(VKSearchListing(*tracer_, kCmdPrevString));
  conn(1).listingSelection = 0;
  EXPECT_FALSE(VKSearchListing(*tracer_, kCmdPrevString));
  EXPECT_EQ(sel(), 0);
}

TEST_F(ListingSearchTest, TheListingSearchedFollowsTheCurrentConnection) {
  tracer_->current = -1;
  tracer_->previous = -1;
  conn(1).listingIconic = true;
  EXPECT_EQ(VKSearchSlot(*tracer_), -1);
  conn(1).listingIconic = false;
  EXPECT_EQ(VKSearchSlot(*tracer_), 1);
  tracer_->previous = 1;
  conn(1).listingIconic = true;
  EXPECT_EQ(VKSearchSlot(*tracer_), 1);
}

}  // namespace
}  // namespace pcv::tracer
