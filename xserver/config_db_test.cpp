#include "xserver/config_db.h"

#include <gtest/gtest.h>

#include <set>

namespace pcv::xktr {
namespace {

using namespace std::string_view_literals;

TEST(ConfigKeys, NamesUniqueAndDefaultsValid) {
  std::set<std::string> names;
  for (const KeyDef& k : ConfigKeys()) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    if (k.def) EXPECT_TRUE(ParseValue(k, k.def)) << k.name;
    if (k.kind == KeyKind::Table) EXPECT_GT(k.columns, 0) << k.name;
    if (k.kind == KeyKind::Choice) EXPECT_NE(k.choices, nullptr) << k.name;
  }
  EXPECT_EQ(FindKey("no-such-key"), nullptr);
}

TEST(ParseValue, EveryKind) {
  struct Case {
    const char* key;
    std::string_view request;
    const char* reply;  // nullptr: refused
  } cases[] = {
      {"pref-audio-enable", "TRUE", "true"},
      {"pref-audio-enable", " false ", "false"},
      {"pref-audio-enable", "yes", nullptr},
      {"wui-ui-flags", "-5", "-5"},
      {"wui-ui-flags", "5x", nullptr},
      {"wui-ui-flags", "", nullptr},
      {"wui-ui-flags", "99999999999", nullptr},
      {"diag-log-file", "\"C:\\\\A \\\"B\\\"\"", "\"C:\\\\A \\\"B\\\"\""},
      {"diag-log-file", "'C:\\A'", "\"C:\\\\A\""},
      {"diag-log-file", "bare words", "\"bare words\""},
      {"diag-log-file", "nil", "nil"},
      {"diag-log-file", "\"open", nullptr},
      {"diag-log-file", "\"a\" trailing", nullptr},
      {"login-xdm-indirects", "\"USE FIRST\"", "\"use first\""},
      {"login-xdm-indirects", "Use", nullptr},
      // The dashed form the user interface stores is the same choice.
      {"login-xdm-indirects", "Use-First", "\"use first\""},
      {"pref-xserver-backing-store", "When-Mapped", "\"when mapped\""},
      {"xserver-default-visual", "\"Static-Gray\"", "\"static gray\""},
      {"wui-terminal-font-size", "Use-X-resource", "\"use x resource\""},
      {"pref-keyboard-shortcut-strategy", "Send-them-all-to-X", "\"send them all to x\""},
      {"pref-xserver-backing-store", "When--Mapped", nullptr},
      // A row has the key's own columns.
      {"pref-phone-number-table", "{ {\"1\" \"x\" 0 no no } }", "{ { 1 \"x\" 0 \"no\" \"no\" } }"},
      {"pref-phone-number-table", "{ {\"1\" \"x\" } }", nullptr},
      {"exec-zeb-connections", "{ {\"a\" \"b\" } }", nullptr},
      {"login-xdm-indirects", "\"Use-First\"", "\"use first\""},  // as the user interface stores a choice
      {"exec-zeb-connections", "{ }", "{ }"},
      {"exec-zeb-connections", "{ {\"a }\" } {007 } {nil } }", "{ { \"a }\" } { 007 } { nil } }"},
      {"exec-zeb-connections", "{ { \"a\" }{ \"b\" }}", "{ { \"a\" } { \"b\" } }"},
      {"serial-modem-table", "{ {a b c d 0 no no } {a b c d 0 no } }", nullptr},  // ragged rows
      {"exec-zeb-connections", "{ {\"a\" }", nullptr},
      {"exec-zeb-connections", "{ {} }", nullptr},
      {"exec-zeb-connections", "a", nullptr},
      // A cell that reads nothing is refused, not stood on for ever.
      {"file-service-table2", "{{{", nullptr},
      {"exec-zeb-connections", "{ {\"a\" { } }", nullptr},
      {"exec-zeb-connections", "{ {\"a\" \0 } }"sv, nullptr},
      {"exec-zeb-connections", "{ {\0} }"sv, nullptr},
      // As the installer writes them into [NVRAM].
      {"xserver-default-font-path", "{ { 'misc' } { '75dpi' } { 'mswin' } }",
       "{ { \"misc\" } { \"75dpi\" } { \"mswin\" } }"},
      {"file-service-table2", "{ {\"/u/cfg/\", nil, nil, tftp, host, \"X:\\CFG/\", unix, 3, 30} }",
       "{ { \"/u/cfg/\" nil nil \"tftp\" \"host\" \"X:\\\\CFG/\" \"unix\" 3 30 } }"},
      {"diag-log-file", "\"C:\\LOG\\\\x\"", "\"C:\\\\LOG\\\\x\""},  // a lone backslash stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::string(c.request));
    const KeyDef* k = FindKey(c.key);
    ASSERT_NE(k, nullptr);
    auto v = ParseValue(*k, c.request);
    ASSERT_EQ(v.has_value(), c.reply != nullptr);
    if (v) EXPECT_EQ(FormatValue(*k, *v), c.reply);
  }
}

TEST(ConfigDb, EditsWaitForApply) {
  ConfigDb db;
  const KeyDef& k = *FindKey("wui-default-host");
  const KeyDef& never = *FindKey("zeb-user-dir");
  EXPECT_EQ(FormatValue(never, db.get(never)), "<unknown>");
  db.set(k, *ParseValue(k, "alpha"));
  EXPECT_EQ(db.get(k).text, "alpha");
  EXPECT_EQ(db.running(k).text, "");
  db.cancel();
  EXPECT_EQ(db.get(k).text, "");
  db.set(k, *ParseValue(k, "beta"));
  db.set(never, *ParseValue(never, "''"));
  auto changed = db.apply();
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_EQ(db.running(k).text, "beta");
  db.set(k, *ParseValue(k, "beta"));
  EXPECT_TRUE(db.apply().empty()) << "an unchanged value is no change";
  EXPECT_EQ(FormatNvram(k, db.running(k)), "'beta'");
}

TEST(Nvram, FormsAndWhatCannotBeKept) {
  const KeyDef& k = *FindKey("wui-default-host");
  struct Case {
    const char* request;
    const char* stored;
  } cases[] = {
      {"\"it's\"", "'it's'"},
      {"\"'q' \"", "'\"'q' \"'"},
      {"\"\\\"x\"", "'\"\\\"x\"'"},
      {"\"nil\"", "'\"nil\"'"},
      {"nil", "nil"},
      {"\"\"", "''"},
  };
  for (const Case& c : cases) {
    Value v = *ParseValue(k, c.request);
    EXPECT_EQ(FormatNvram(k, v), c.stored) << c.request;
  }
  EXPECT_TRUE(FitsNvram(*ParseValue(k, "\"tab\there\"")));
  EXPECT_FALSE(FitsNvram(*ParseValue(k, "\"a\rb\"")));
  EXPECT_FALSE(FitsNvram(*ParseValue(k, std::string("\"a\0b\"", 5))));
  const KeyDef& t = *FindKey("exec-zeb-connections");
  EXPECT_FALSE(FitsNvram(*ParseValue(t, "{ {\"a\nb\" } }")));
}

}  // namespace
}  // namespace pcv::xktr
