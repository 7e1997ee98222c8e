#include "platform/kernel/atoms.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using AtomTest = PcFixture;

std::string NameOf(ATOM a, UINT (*get)(ATOM, LPSTR, int) = GlobalGetAtomName) {
  char buf[300];
  UINT n = get(a, buf, sizeof buf);
  return std::string(buf, n);
}

TEST_F(AtomTest, GlobalAddAtom_CountsReferencesCaseBlind) {
  spawn("app", [&] {
    ATOM a = GlobalAddAtom("KTRDialogWindow");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtom("ktrdialogwindow"), a);
    EXPECT_EQ(GlobalFindAtom("KTRDIALOGWINDOW"), a);
    // The name keeps the case it was first added with.
    EXPECT_EQ(NameOf(a), "KTRDialogWindow");
    // Two adds, two deletes: the first delete leaves it.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("KTRDialogWindow"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("KTRDialogWindow"), 0);
    EXPECT_EQ(NameOf(a), "");
    // A deleted atom cannot be deleted again.
    EXPECT_EQ(GlobalDeleteAtom(a), a);
  });
  run();
}

TEST_F(AtomTest, GlobalAtoms_IntegerFormsTakeNoEntry) {
  struct Case {
    LPCSTR name;
    ATOM want;
  };
  const Case cases[] = {
      {MAKEINTATOM(5),      5     },
      {"#123",              123   },
      {"#49151",            0xBFFF},
      {"#49152",            0     },
      {MAKEINTATOM(0xC000), 0     },
      {MAKEINTATOM(0),      0     },
      {"",                  0     },
  };
  spawn("app", [&] {
    for (const Case& c : cases) {
      EXPECT_EQ(GlobalAddAtom(c.name), c.want);
      EXPECT_EQ(GlobalFindAtom(c.name), c.want);
    }
    EXPECT_EQ(NameOf(123), "#123");
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
    // "#12a" is no number: an ordinary string atom.
    EXPECT_GE(GlobalAddAtom("#12a"), 0xC000);
    // Names are bounded by one length byte.
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
    EXPECT_GE(GlobalAddAtom(std::string(255, 'x').c_str()), 0xC000);
  });
  run();
}

TEST_F(AtomTest, GlobalGetAtomName_BadAtomsAndShortBuffers) {
  spawn("app", [&] {
    ATOM a = GlobalAddAtom("PROGMAN");
    char buf[5];
    std::memset(buf, '*', sizeof buf);
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "PROG");
    EXPECT_EQ(GlobalGetAtomName(a, buf, 0), 0u);
    // Values that were never atoms name nothing and delete nothing.
    for (ATOM bad : {ATOM(0xC001), ATOM(0xC123), ATOM(0xFFFF), ATOM(a + 1)}) {
      EXPECT_EQ(NameOf(bad), "") << bad;
      EXPECT_EQ(GlobalDeleteAtom(bad), bad);
    }
    EXPECT_EQ(GlobalFindAtom("PROGMAN"), a);
  });
  run();
}

TEST_F(AtomTest, GlobalAddAtom_ManyNamesGrowTheTable) {
  spawn("app", [&] {
    std::vector<ATOM> atoms;
    for (int i = 0; i < 400; ++i)
      atoms.push_back(GlobalAddAtom(("atom number " + std::to_string(i)).c_str()));
    for (int i = 0; i < 400; ++i) {
      ASSERT_GE(atoms[i], 0xC000) << i;
      EXPECT_EQ(NameOf(atoms[i]), "atom number " + std::to_string(i));
      EXPECT_EQ(GlobalFindAtom(("ATOM NUMBER " + std::to_string(i)).c_str()), atoms[i]);
    }
    for (int i = 0; i < 400; i += 2) EXPECT_EQ(GlobalDeleteAtom(atoms[i]), 0);
    for (int i = 0; i < 400; ++i) {
      EXPECT_EQ(GlobalFindAtom(("atom number " + std::to_string(i)).c_str()), i % 2 ? atoms[i] : 0);
    }
  });
  run();
}

TEST_F(AtomTest, AddAtom_LocalTablesBelongToEachInstance) {
  ATOM inA = 0, globalA = 0;
  bool aDone = false;
  spawn("A", [&] {
    inA = AddAtom("Shared Name");
    globalA = GlobalAddAtom("Shared Name");
    EXPECT_EQ(NameOf(inA, GetAtomName), "Shared Name");
    aDone = true;
    while (aDone) Yield();
  });
  spawn("B", [&] {
    while (!aDone) Yield();
    // B's segment has its own table: A's local atom is not in it.
    EXPECT_EQ(FindAtom("Shared Name"), 0);
    EXPECT_EQ(NameOf(inA, GetAtomName), "");
    EXPECT_EQ(GlobalFindAtom("shared name"), globalA);
    aDone = false;
  });
  run();
  EXPECT_GE(inA, 0xC000);
}

}  // namespace
