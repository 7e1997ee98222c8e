// The .rc compiler: a tokenizer, a statement parser and the Win16 encoders.
#include "platform/resource/rc.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace pcv::resource {

namespace {

std::string Upper(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return o;
}

// Named constants the style, flag and key expressions may use.
const std::map<std::string, uint32_t>& Constants() {
  static const std::map<std::string, uint32_t> k = {
      {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
      {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
      {"BS_USERBUTTON", 8}, {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
      {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8},
      {"SS_WHITEFRAME", 9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_NOPREFIX", 0x80},
      {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_NOREDRAW", 4}, {"LBS_MULTIPLESEL", 8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_STANDARD", 0x00A00003},
      {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
      {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"CBS_DISABLENOSCROLL", 0x800},
      {"SBS_HORZ", 0}, {"SBS_VERT", 1}, {"SBS_TOPALIGN", 2}, {"SBS_LEFTALIGN", 2},
      {"SBS_BOTTOMALIGN", 4}, {"SBS_RIGHTALIGN", 4}, {"SBS_SIZEBOX", 8},
      {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
      {"VK_MENU", 0x12}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22},
      {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27},
      {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_F1", 0x70}, {"VK_F2", 0x71},
      {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74}, {"VK_F6", 0x75}, {"VK_F7", 0x76},
      {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B},
      {"VOS_UNKNOWN", 0}, {"VOS_DOS", 0x00010000}, {"VOS__WINDOWS16", 1}, {"VOS_DOS_WINDOWS16", 0x00010001},
      {"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2}, {"VFT_DRV", 3}, {"VFT_FONT", 4},
      {"VFT_VXD", 5}, {"VFT_STATIC_LIB", 7}, {"VFT2_UNKNOWN", 0}, {"VFT2_DRV_DISPLAY", 4},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
      {"IDNO", 7}, {"VS_FF_DEBUG", 1}, {"VS_FF_PRERELEASE", 2}, {"VS_FF_PATCHED", 4}, {"VS_FFI_FILEFLAGSMASK", 0x3F},
  };
  return k;
}

enum class Tok { End, Word, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // word (as written), string contents, or the punctuation
  uint32_t value = 0;
  int line = 1;
};

struct Error : std::runtime_error {
  int line;
  Error(int l, const std::string& m) : std::runtime_error(m), line(l) {}
};

class Lexer {
 public:
  explicit Lexer(std::string_view s, const std::vector<ResourceFile>* files = nullptr, int depth = 0)
      : s_(s), files_(files), depth_(depth) {}
  std::vector<Token> all(std::map<std::string, uint32_t>& defines) {
    std::vector<Token> out;
    bool lineStart = true;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\n') {
        ++line_, ++pos_, lineStart = true;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
        continue;
      }
      if (c == '/' && at(1) == '/') {
        skipLine();
        continue;
      }
      if (c == '/' && at(1) == '*') {
        pos_ += 2;
        while (pos_ < s_.size() && !(s_[pos_] == '*' && at(1) == '/')) line_ += s_[pos_++] == '\n';
        pos_ += 2;
        continue;
      }
      if (c == '#' && lineStart) {
        directive(defines);
        continue;
      }
      lineStart = false;
      Token t;
      t.line = line_;
      if (c == '"') {
        t.kind = Tok::String;
        t.text = string();
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        t.kind = Tok::Number;
        t.value = number();
        if (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l')) ++pos_;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        t.kind = Tok::Word;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
                                    s_[pos_] == '.'))
          t.text += s_[pos_++];
      } else if (std::strchr(",|(){}-+~", c)) {
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++pos_;
      } else {
        throw Error(line_, std::string("unexpected character '") + c + "'");
      }
      out.push_back(t);
    }
    Token end;
    end.line = line_;
    out.push_back(end);
    return out;
  }

 private:
  char at(size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : 0; }
  void skipLine() {
    while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
  }
  uint32_t number() {
    uint32_t v = 0;
    if (s_[pos_] == '0' && (at(1) == 'x' || at(1) == 'X')) {
      pos_ += 2;
      if (!std::isxdigit(static_cast<unsigned char>(at(0)))) throw Error(line_, "bad hexadecimal number");
      while (std::isxdigit(static_cast<unsigned char>(at(0)))) {
        const char d = static_cast<char>(std::tolower(s_[pos_++]));
        v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d - 'a' + 10);
      }
      return v;
    }
    while (std::isdigit(static_cast<unsigned char>(at(0)))) v = v * 10 + static_cast<uint32_t>(s_[pos_++] - '0');
    return v;
  }
  std::string string() {
    std::string o;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size() || s_[pos_] == '\n') throw Error(line_, "string not closed");
      char c = s_[pos_++];
      if (c == '"') {
        if (at(0) == '"') {  // "" is a quote
          o += '"';
          ++pos_;
          continue;
        }
        return o;
      }
      if (c == '\\' && pos_ < s_.size()) {
        const char e = s_[pos_++];
        switch (e) {
          case 'n': o += '\n'; break;
          case 't': o += '\t'; break;
          case 'r': o += '\r'; break;
          case '0': o += '\0'; break;
          case 'a': o += '\b'; break;
          case '\\': o += '\\'; break;
          case '"': o += '"'; break;
          default: o += '\\', o += e;
        }
        continue;
      }
      o += c;
    }
  }
  void directive(std::map<std::string, uint32_t>& defines) {
    const size_t start = pos_;
    skipLine();
    std::string_view l = s_.substr(start + 1, pos_ - start - 1);
    if (l.substr(0, 7) == "include") {
      include(l.substr(7), defines);
      return;
    }
    if (l.substr(0, 6) != "define") return;  // #pragma, #ifdef and the rest: nothing to do here
    Lexer sub(l.substr(6));
    std::map<std::string, uint32_t> none;
    auto toks = sub.all(none);
    if (toks.size() < 2 || toks[0].kind != Tok::Word) throw Error(line_, "bad #define");
    uint32_t v = 0;
    if (toks[1].kind == Tok::Number) v = toks[1].value;
    else if (toks[1].kind == Tok::Word && defines.count(toks[1].text)) v = defines[toks[1].text];
    defines[toks[0].text] = v;
  }

  // #include "name": the #defines of a file the module supplies (a header
  // it shares with its code).  <name> is the system's own: its names are
  // built in.
  void include(std::string_view rest, std::map<std::string, uint32_t>& defines) {
    const size_t q = rest.find('"');
    if (q == std::string_view::npos) return;
    const size_t e = rest.find('"', q + 1);
    if (e == std::string_view::npos) throw Error(line_, "bad #include");
    const std::string want = Upper(rest.substr(q + 1, e - q - 1));
    if (depth_ > 8) throw Error(line_, "#include nested too deeply");
    if (files_) {
      for (const ResourceFile& f : *files_) {
        if (Upper(f.name) != want) continue;
        const std::vector<uint8_t> bytes = f.bytes();
        const std::string text(bytes.begin(), bytes.end());
        Lexer sub(text, files_, depth_ + 1);
        try {
          sub.all(defines);
        } catch (const Error& err) {
          throw Error(line_, want + " line " + std::to_string(err.line) + ": " + err.what());
        }
        return;
      }
    }
    throw Error(line_, "no file " + want + " for this module");
  }

  std::string_view s_;
  const std::vector<ResourceFile>* files_;
  int depth_;
  size_t pos_ = 0;
  int line_ = 1;
};

struct Bytes {
  std::vector<uint8_t> v;
  void u8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  void u16(uint32_t x) { u8(x), u8(x >> 8); }
  void u32(uint32_t x) { u16(x), u16(x >> 16); }
  void str(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    u8(0);
  }
  void pad4(size_t from) {
    while ((v.size() - from) % 4) u8(0);
  }
  void put16(size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
  }
};

class Parser {
 public:
  Parser(std::vector<Token> toks, std::map<std::string, uint32_t> defines, const std::vector<ResourceFile>& files)
      : t_(std::move(toks)), defines_(std::move(defines)), files_(files) {}

  std::vector<Resource> run() {
    while (peek().kind != Tok::End) statement();
    flushStrings();
    // Groups come after the images they name, as the compiler lays them out.
    return out_;
  }

 private:
  const Token& peek(size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  const Token& next() {
    const Token& t = peek();
    if (i_ < t_.size() - 1) ++i_;
    return t;
  }
  [[noreturn]] void fail(const std::string& m) const { throw Error(peek().line, m); }
  bool isWord(const char* w, size_t k = 0) const {
    return peek(k).kind == Tok::Word && Upper(peek(k).text) == w;
  }
  bool isPunct(char c) const { return peek().kind == Tok::Punct && peek().text[0] == c; }
  void comma() {
    if (isPunct(',')) next();
  }
  void expectComma() {
    if (!isPunct(',')) fail("',' expected");
    next();
  }
  bool begin() {
    if (isWord("BEGIN") || isPunct('{')) {
      next();
      return true;
    }
    return false;
  }
  bool atEnd() {
    if (isWord("END") || isPunct('}')) {
      next();
      return true;
    }
    if (peek().kind == Tok::End) fail("END expected");
    return false;
  }
  void expectBegin() {
    if (!begin()) fail("BEGIN expected");
  }

  // expr := term { '|' term } ; term := [NOT] primary ; primary := number,
  // constant, '(' expr ')', '-' primary, '~' primary.  NOT clears bits of
  // what comes before it (the statement's default style included).
  uint32_t expr(uint32_t base = 0) {
    uint32_t v = base;
    bool first = true;
    for (;;) {
      if (isWord("NOT")) {
        next();
        v &= ~primary();
      } else if (first && base == 0) {
        v = primary();
      } else {
        v |= primary();
      }
      first = false;
      if (!isPunct('|') && !isPunct('+')) return v;
      next();
    }
  }
  uint32_t primary() {
    const Token& t = peek();
    if (t.kind == Tok::Number) return next().value;
    if (isPunct('(')) {
      next();
      const uint32_t v = expr();
      if (!isPunct(')')) fail("')' expected");
      next();
      return v;
    }
    if (isPunct('-')) {
      next();
      return 0u - primary();  // wraps as the compiler's 32-bit integers do: -0x80000000 is itself
    }
    if (isPunct('~')) {
      next();
      return ~primary();
    }
    if (t.kind == Tok::Word) {
      auto d = defines_.find(t.text);
      if (d != defines_.end()) return next(), d->second;
      auto c = Constants().find(Upper(t.text));
      if (c != Constants().end()) return next(), c->second;
      fail("unknown name " + t.text);
    }
    fail("number expected");
  }
  int16_t num() { return static_cast<int16_t>(expr()); }

  ResId id() {
    const Token& t = peek();
    ResId r;
    if (t.kind == Tok::Number || isPunct('(') || isPunct('-')) {
      r.id = static_cast<uint16_t>(expr());
    } else if (t.kind == Tok::Word && defines_.count(t.text)) {
      r.id = static_cast<uint16_t>(defines_[next().text]);
    } else if (t.kind == Tok::Word || t.kind == Tok::String) {
      r.isId = false;
      r.name = Upper(next().text);
    } else {
      fail("name expected");
    }
    return r;
  }

  void memoryOptions(uint16_t& flags) {
    for (;;) {
      if (isWord("MOVEABLE")) flags |= 0x10;
      else if (isWord("FIXED")) flags &= ~0x10;
      else if (isWord("PURE")) flags |= 0x20;
      else if (isWord("IMPURE")) flags &= ~0x20;
      else if (isWord("PRELOAD")) flags |= 0x40;
      else if (isWord("LOADONCALL")) flags &= ~0x40;
      else if (isWord("DISCARDABLE")) flags |= 0x1000;
      else return;
      next();
    }
  }

  void add(uint16_t type, ResId name, uint16_t flags, std::vector<uint8_t> data) {
    Resource r;
    r.type.id = type;
    r.name = std::move(name);
    r.flags = flags;
    r.data = std::move(data);
    out_.push_back(std::move(r));
  }

  void statement() {
    if (isWord("STRINGTABLE")) {
      next();
      uint16_t flags = 0x1030;
      memoryOptions(flags);
      stringTable();
      return;
    }
    const int line = peek().line;
    ResId name = id();
    if (peek().kind != Tok::Word) throw Error(line, "resource type expected after the name");
    const std::string type = Upper(next().text);
    uint16_t flags = 0x0030;
    memoryOptions(flags);
    if (type == "DIALOG") dialog(name, flags);
    else if (type == "MENU") menu(name, flags);
    else if (type == "ACCELERATORS") accelerators(name, flags);
    else if (type == "ICON") iconOrCursor(name, flags, false);
    else if (type == "CURSOR") iconOrCursor(name, flags, true);
    else if (type == "BITMAP") bitmap(name, flags);
    else if (type == "VERSIONINFO") version(name, flags);
    else if (type == "RCDATA") rcdata(name, flags);
    else throw Error(line, "unknown resource type " + type);
  }

  // --- STRINGTABLE: bundles of 16, id / 16 + 1, each string a length byte
  void stringTable() {
    expectBegin();
    while (!atEnd()) {
      const int line = peek().line;
      const uint16_t sid = static_cast<uint16_t>(expr());
      comma();
      if (peek().kind != Tok::String) fail("string expected");
      std::string s = next().text;
      if (s.size() > 255) fail("string longer than 255 characters");
      if (strings_.count(sid)) throw Error(line, "string " + std::to_string(sid) + " defined twice");
      strings_[sid] = s;
    }
  }
  void flushStrings() {
    std::map<uint16_t, std::vector<std::optional<std::string>>> bundles;
    for (auto& [sid, s] : strings_) {
      auto& b = bundles[static_cast<uint16_t>(sid / 16 + 1)];
      b.resize(16);
      b[sid % 16] = s;
    }
    for (auto& [bid, b] : bundles) {
      Bytes o;
      for (auto& s : b) {
        o.u8(s ? s->size() : 0);
        if (s) o.v.insert(o.v.end(), s->begin(), s->end());
      }
      ResId n;
      n.id = bid;
      add(RT_STRING, n, 0x1030, o.v);
    }
  }

  // --- DIALOG
  struct Control {
    int16_t x, y, cx, cy;
    uint16_t id;
    uint32_t style;
    int classByte = 0;  // 0x80.. or 0 for a named class
    std::string className;
    bool textIsId = false;
    uint16_t textId = 0;
    std::string text;
  };

  int ClassByte(const std::string& c) {
    static const std::map<std::string, int> k = {{"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82},
                                                 {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    auto it = k.find(Upper(c));
    return it == k.end() ? 0 : it->second;
  }

  void dialog(const ResId& name, uint16_t flags) {
    int16_t x = num(); expectComma();
    int16_t y = num(); expectComma();
    int16_t cx = num(); expectComma();
    int16_t cy = num();
    uint32_t style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    bool hasCaption = false, hasFont = false;
    std::string caption, className, face;
    ResId menu;
    bool hasMenu = false;
    uint16_t points = 0;
    for (;;) {
      if (isWord("STYLE")) next(), style = expr();
      else if (isWord("CAPTION")) {
        next();
        if (peek().kind != Tok::String) fail("caption string expected");
        caption = next().text;
        hasCaption = true;
      } else if (isWord("MENU")) next(), menu = id(), hasMenu = true;
      else if (isWord("CLASS")) {
        next();
        className = peek().kind == Tok::String ? next().text : next().text;
      } else if (isWord("FONT")) {
        next();
        points = static_cast<uint16_t>(expr());
        expectComma();
        if (peek().kind != Tok::String) fail("font face expected");
        face = next().text;
        hasFont = true;
      } else break;
    }
    if (hasCaption) style |= 0x00C00000;
    if (hasFont) style |= 0x40;
    std::vector<Control> items;
    expectBegin();
    while (!atEnd()) items.push_back(control());
    if (items.size() > 255) fail("more than 255 controls");
    Bytes o;
    o.u32(style);
    o.u8(items.size());
    o.u16(static_cast<uint16_t>(x)), o.u16(static_cast<uint16_t>(y));
    o.u16(static_cast<uint16_t>(cx)), o.u16(static_cast<uint16_t>(cy));
    if (!hasMenu) o.u8(0);
    else if (menu.isId) o.u8(0xFF), o.u16(menu.id);
    else o.str(menu.name);
    o.str(className);
    o.str(caption);
    if (style & 0x40) o.u16(points), o.str(face);
    for (const Control& c : items) {
      o.u16(static_cast<uint16_t>(c.x)), o.u16(static_cast<uint16_t>(c.y));
      o.u16(static_cast<uint16_t>(c.cx)), o.u16(static_cast<uint16_t>(c.cy));
      o.u16(c.id);
      o.u32(c.style);
      if (c.classByte) o.u8(c.classByte);
      else o.str(c.className);
      if (c.textIsId) o.u8(0xFF), o.u16(c.textId);
      else o.str(c.text);
      o.u8(0);  // no creation data
    }
    add(RT_DIALOG, name, flags, o.v);
  }

  void controlText(Control& c) {
    if (peek().kind == Tok::String) {
      c.text = next().text;
    } else {
      const ResId r = id();
      if (r.isId) c.textIsId = true, c.textId = r.id;
      else c.text = r.name;
    }
  }

  Control control() {
    static const std::map<std::string, std::pair<int, uint32_t>> kinds = {
        // statement          class  default style
        {"LTEXT", {0x82, 0x00020000}},           {"RTEXT", {0x82, 0x00020002}},
        {"CTEXT", {0x82, 0x00020001}},           {"PUSHBUTTON", {0x80, 0x00010000}},
        {"DEFPUSHBUTTON", {0x80, 0x00010001}},   {"CHECKBOX", {0x80, 0x00010002}},
        {"AUTOCHECKBOX", {0x80, 0x00010003}},    {"RADIOBUTTON", {0x80, 0x00000004}},
        {"AUTORADIOBUTTON", {0x80, 0x00000009}}, {"STATE3", {0x80, 0x00010005}},
        {"AUTO3STATE", {0x80, 0x00010006}},      {"GROUPBOX", {0x80, 0x00000007}},
        {"EDITTEXT", {0x81, 0x00810000}},        {"LISTBOX", {0x83, 0x00A00001}},
        {"COMBOBOX", {0x85, 0x00010001}},        {"SCROLLBAR", {0x84, 0x00000000}},
        {"ICON", {0x82, 0x00000003}},
    };
    constexpr uint32_t kChildVisible = 0x50000000;
    if (peek().kind != Tok::Word) fail("control statement expected");
    const std::string kw = Upper(next().text);
    Control c{};
    if (kw == "CONTROL") {
      controlText(c);
      expectComma();
      c.id = static_cast<uint16_t>(expr());
      expectComma();
      std::string cls = peek().kind == Tok::String || peek().kind == Tok::Word ? next().text : "";
      if (cls.empty()) fail("control class expected");
      c.classByte = ClassByte(cls);
      if (!c.classByte) c.className = cls;
      expectComma();
      c.style = expr(kChildVisible);
      expectComma();
      c.x = num(); expectComma(); c.y = num(); expectComma(); c.cx = num(); expectComma(); c.cy = num();
      return c;
    }
    auto it = kinds.find(kw);
    if (it == kinds.end()) fail("unknown control statement " + kw);
    c.classByte = it->second.first;
    const bool noText = kw == "EDITTEXT" || kw == "LISTBOX" || kw == "COMBOBOX" || kw == "SCROLLBAR";
    if (!noText) {
      controlText(c);
      expectComma();
    }
    c.id = static_cast<uint16_t>(expr());
    expectComma();
    c.x = num(); expectComma(); c.y = num();
    if (kw == "ICON") {
      c.cx = c.cy = 0;
      if (isPunct(',')) {
        next(); c.cx = num(); expectComma(); c.cy = num();
      }
    } else {
      expectComma(); c.cx = num(); expectComma(); c.cy = num();
    }
    c.style = kChildVisible | it->second.second;
    if (isPunct(',')) {
      next();
      c.style = expr(c.style);
    }
    return c;
  }

  // --- MENU
  void menuItems(Bytes& o) {
    expectBegin();
    struct Item {
      size_t at;
    };
    std::vector<size_t> flagsAt;
    while (!atEnd()) {
      if (isWord("POPUP")) {
        next();
        if (peek().kind != Tok::String) fail("popup text expected");
        const std::string text = next().text;
        uint16_t f = static_cast<uint16_t>(0x10 | menuOptions());
        flagsAt.push_back(o.v.size());
        o.u16(f);
        o.str(text);
        menuItems(o);
      } else if (isWord("MENUITEM")) {
        next();
        if (isWord("SEPARATOR")) {
          next();
          flagsAt.push_back(o.v.size());
          o.u16(0), o.u16(0), o.u8(0);
          continue;
        }
        if (peek().kind != Tok::String) fail("menu item text expected");
        const std::string text = next().text;
        expectComma();
        const uint16_t mid = static_cast<uint16_t>(expr());
        const uint16_t f = menuOptions();
        flagsAt.push_back(o.v.size());
        o.u16(f), o.u16(mid), o.str(text);
      } else {
        fail("MENUITEM or POPUP expected");
      }
    }
    if (flagsAt.empty()) fail("empty menu");
    const size_t last = flagsAt.back();
    o.put16(last, (o.v[last] | (o.v[last + 1] << 8)) | 0x80);  // MF_END
  }
  uint16_t menuOptions() {
    uint16_t f = 0;
    for (;;) {
      comma();
      if (isWord("GRAYED")) f |= 0x01;
      else if (isWord("INACTIVE")) f |= 0x02;
      else if (isWord("CHECKED")) f |= 0x08;
      else if (isWord("MENUBARBREAK")) f |= 0x20;
      else if (isWord("MENUBREAK")) f |= 0x40;
      else if (isWord("HELP")) f |= 0x4000;
      else return f;
      next();
    }
  }
  void menu(const ResId& name, uint16_t flags) {
    Bytes o;
    o.u16(0), o.u16(0);  // version, header size
    menuItems(o);
    add(RT_MENU, name, flags, o.v);
  }

  // --- ACCELERATORS: 5-byte entries, the last one's flags with 0x80
  void accelerators(const ResId& name, uint16_t flags) {
    Bytes o;
    expectBegin();
    std::vector<size_t> at;
    while (!atEnd()) {
      uint16_t key;
      bool ascii = false;
      if (peek().kind == Tok::String) {
        const std::string s = next().text;
        if (s.size() == 2 && s[0] == '^') key = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(s[1])) - 0x40);
        else if (s.size() == 1) key = static_cast<uint8_t>(s[0]);
        else fail("accelerator key must be one character or ^X");
        ascii = true;
      } else {
        key = static_cast<uint16_t>(expr());
      }
      expectComma();
      const uint16_t cmd = static_cast<uint16_t>(expr());
      uint8_t f = 0;
      while (isPunct(',')) {
        next();
        if (isWord("VIRTKEY")) f |= 0x01;
        else if (isWord("ASCII")) f &= ~0x01;
        else if (isWord("NOINVERT")) f |= 0x02;
        else if (isWord("SHIFT")) f |= 0x04;
        else if (isWord("CONTROL")) f |= 0x08;
        else if (isWord("ALT")) f |= 0x10;
        else fail("unknown accelerator option");
        next();
      }
      if (ascii && (f & 0x01)) {
        key = static_cast<uint16_t>(std::toupper(key));  // a virtual key is upper case
      }
      at.push_back(o.v.size());
      o.u8(f), o.u16(key), o.u16(cmd);
    }
    if (at.empty()) fail("empty accelerator table");
    o.v[at.back()] |= 0x80;
    add(RT_ACCELERATOR, name, flags, o.v);
  }

  // --- ICON, CURSOR and BITMAP: from the files the module supplies
  std::vector<uint8_t> file() {
    if (peek().kind != Tok::String && peek().kind != Tok::Word) fail("file name expected");
    const int line = peek().line;
    const std::string want = Upper(next().text);
    for (const ResourceFile& f : files_)
      if (Upper(f.name) == want) return f.bytes();
    throw Error(line, "no file " + want + " for this module");
  }
  static uint16_t Le16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | (v[at + 1] << 8)); }
  static uint32_t Le32(const std::vector<uint8_t>& v, size_t at) { return Le16(v, at) | (static_cast<uint32_t>(Le16(v, at + 2)) << 16); }

  void iconOrCursor(const ResId& name, uint16_t flags, bool cursor) {
    const std::vector<uint8_t> f = file();
    if (f.size() < 6 || Le16(f, 0) != 0 || Le16(f, 2) != (cursor ? 2 : 1)) fail(cursor ? "not a cursor file" : "not an icon file");
    const uint16_t count = Le16(f, 4);
    if (count == 0 || f.size() < 6 + count * 16u) fail("icon directory cut short");
    Bytes group;
    group.u16(0), group.u16(cursor ? 2 : 1), group.u16(count);
    for (uint16_t i = 0; i < count; ++i) {
      const size_t e = 6 + i * 16u;
      const uint32_t size = Le32(f, e + 8), off = Le32(f, e + 12);
      if (off > f.size() || size > f.size() - off || size < 40) fail("icon image outside the file");
      std::vector<uint8_t> img;
      const uint16_t imgId = ++lastImageId_;
      ResId n;
      n.id = imgId;
      if (cursor) {
        Bytes c;
        c.u16(Le16(f, e + 4)), c.u16(Le16(f, e + 6));  // hot spot
        c.v.insert(c.v.end(), f.begin() + off, f.begin() + off + size);
        add(RT_CURSOR, n, 0x1010, c.v);
        const uint16_t w = f[e] ? f[e] : 256, h = f[e + 1] ? f[e + 1] : 256;
        group.u16(w), group.u16(h * 2), group.u16(1), group.u16(Le16(f, off + 14));
        group.u32(size + 4), group.u16(imgId);
      } else {
        img.assign(f.begin() + off, f.begin() + off + size);
        add(RT_ICON, n, 0x1010, img);
        group.v.insert(group.v.end(), f.begin() + e, f.begin() + e + 12);
        group.u16(imgId);
      }
    }
    add(cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, name, flags | 0x1000, group.v);
  }

  void bitmap(const ResId& name, uint16_t flags) {
    const std::vector<uint8_t> f = file();
    if (f.size() < 14 + 40 || f[0] != 'B' || f[1] != 'M') fail("not a bitmap file");
    add(RT_BITMAP, name, flags, std::vector<uint8_t>(f.begin() + 14, f.end()));
  }

  void rcdata(const ResId& name, uint16_t flags) {
    Bytes o;
    expectBegin();
    while (!atEnd()) {
      if (peek().kind == Tok::String) {
        const std::string s = next().text;
        o.v.insert(o.v.end(), s.begin(), s.end());
      } else {
        o.u16(expr());
      }
      comma();
    }
    add(RT_RCDATA, name, flags, o.v);
  }

  // --- VERSIONINFO: nodes {WORD size, WORD value size, key, pad to 4,
  // value, pad to 4, children}, the root's value a VS_FIXEDFILEINFO.
  void versionBlock(Bytes& o) {
    expectBegin();
    while (!atEnd()) {
      const size_t start = o.v.size();
      if (isWord("BLOCK")) {
        next();
        if (peek().kind != Tok::String) fail("block name expected");
        const std::string key = next().text;
        o.u16(0), o.u16(0), o.str(key), o.pad4(start);
        versionBlock(o);
      } else if (isWord("VALUE")) {
        next();
        if (peek().kind != Tok::String) fail("value name expected");
        const std::string key = next().text;
        o.u16(0), o.u16(0), o.str(key), o.pad4(start);
        const size_t valueAt = o.v.size();
        bool text = false;
        while (isPunct(',')) {
          next();
          if (peek().kind == Tok::String) {
            std::string s = next().text;
            o.v.insert(o.v.end(), s.begin(), s.end());
            text = true;
          } else {
            o.u16(expr());
          }
        }
        if (text && (o.v.size() == valueAt || o.v.back() != 0)) o.u8(0);
        o.put16(start + 2, static_cast<uint32_t>(o.v.size() - valueAt));
        o.pad4(start);
      } else {
        fail("BLOCK or VALUE expected");
      }
      o.put16(start, static_cast<uint32_t>(o.v.size() - start));
    }
  }
  void version(const ResId& name, uint16_t flags) {
    uint32_t fv[4] = {}, pv[4] = {};
    uint32_t mask = 0x3F, ff = 0, os = 0x00010001, type = 1, sub = 0;
    for (;;) {
      auto four = [&](uint32_t* v) {
        for (int k = 0; k < 4; ++k) {
          v[k] = expr();
          if (k < 3) {
            if (!isPunct(',')) break;
            next();
          }
        }
      };
      if (isWord("FILEVERSION")) next(), four(fv);
      else if (isWord("PRODUCTVERSION")) next(), four(pv);
      else if (isWord("FILEFLAGSMASK")) next(), mask = expr();
      else if (isWord("FILEFLAGS")) next(), ff = expr();
      else if (isWord("FILEOS")) next(), os = expr();
      else if (isWord("FILETYPE")) next(), type = expr();
      else if (isWord("FILESUBTYPE")) next(), sub = expr();
      else break;
    }
    Bytes o;
    o.u16(0), o.u16(52), o.str("VS_VERSION_INFO"), o.pad4(0);
    o.u32(0xFEEF04BD), o.u32(0x00010000);
    o.u32((fv[0] << 16) | (fv[1] & 0xFFFF)), o.u32((fv[2] << 16) | (fv[3] & 0xFFFF));
    o.u32((pv[0] << 16) | (pv[1] & 0xFFFF)), o.u32((pv[2] << 16) | (pv[3] & 0xFFFF));
    o.u32(mask), o.u32(ff), o.u32(os), o.u32(type), o.u32(sub), o.u32(0), o.u32(0);
    versionBlock(o);
    o.put16(0, static_cast<uint32_t>(o.v.size()));
    add(RT_VERSION, name, flags, o.v);
  }

  std::vector<Token> t_;
  size_t i_ = 0;
  std::map<std::string, uint32_t> defines_;
  const std::vector<ResourceFile>& files_;
  std::vector<Resource> out_;
  std::map<uint16_t, std::string> strings_;
  uint16_t lastImageId_ = 0;
};

}  // namespace

Compiled Compile(std::string_view rc, const std::vector<ResourceFile>& files) {
  Compiled c;
  try {
    std::map<std::string, uint32_t> defines;
    Lexer lex(rc, &files);
    auto toks = lex.all(defines);
    Parser p(std::move(toks), std::move(defines), files);
    c.resources = p.run();
    c.ok = true;
  } catch (const Error& e) {
    c.error = "line " + std::to_string(e.line) + ": " + e.what();
    c.resources.clear();
  }
  return c;
}

}  // namespace pcv::resource
