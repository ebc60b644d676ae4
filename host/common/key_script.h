// The small language of --keys: keys, waits, screenshots, and the settings
// a replay starts from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/setting_values.h"
#include "platform/keyboard.h"

namespace prismatollo {

// One item, as the script language writes it.
struct ScriptItem {
  enum class Kind : std::uint8_t { Key, Wait, Shot };
  Kind kind = Kind::Key;
  KeyString key;            // Kind::Key
  std::int64_t waitUs = 0;  // Kind::Wait
  std::string file;         // Kind::Shot
};

// The items of a script in order. Each is kept in 16 bytes, the files of
// the shots apart, and copies share the items until one is added to, so a
// long script costs memory in proportion to its items and no more.
class KeyScript {
 public:
  KeyScript() = default;
  KeyScript(std::initializer_list<ScriptItem> items);

  std::size_t size() const { return storage_ ? storage_->items.size() : 0; }
  bool empty() const { return size() == 0; }
  ScriptItem operator[](std::size_t index) const;
  void reserve(std::size_t count);
  void push_back(const ScriptItem& item);

  // Reads the items by value, in order.
  class Iterator {
   public:
    Iterator(const KeyScript& script, std::size_t index) : script_(&script), index_(index) {}
    ScriptItem operator*() const { return (*script_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const KeyScript* script_;
    std::size_t index_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

 private:
  struct Packed {
    std::int64_t waitUs = 0;
    std::uint32_t shot = 0;  // Kind::Shot: index into `files`
    KeyString key;
    ScriptItem::Kind kind = ScriptItem::Kind::Key;
  };
  struct Storage {
    std::vector<Packed> items;
    std::vector<std::string> files;
  };
  Storage& Own();  // the storage, unshared, for adding to

  std::shared_ptr<Storage> storage_;
};

// Where an item stands in its script: its line and its place among the
// items, both counted from 1.
struct ScriptPlace {
  std::size_t line = 0;
  std::size_t item = 0;
};

// A script item that is not one of the forms; what() names it, place()
// says where it stands.
class KeyScriptError : public std::runtime_error {
 public:
  explicit KeyScriptError(const std::string& what, ScriptPlace place = {})
      : std::runtime_error(what), place_(place) {}
  ScriptPlace place() const { return place_; }

 private:
  ScriptPlace place_;
};

// A key script file that cannot be read, or is far too long.
class KeyScriptFileError : public KeyScriptError {
 public:
  using KeyScriptError::KeyScriptError;
};

// A shot:FILE item: the file and where the item stands.
struct ScriptShot {
  std::string file;
  ScriptPlace place;
};

// What a script says about the start of its run (the clock:HH:MM:SS.hh and
// count-us:N items) and the files its shot:FILE items write.
struct ScriptSettings {
  std::optional<std::int64_t> clockHundredths;
  std::optional<std::int64_t> countUs;
  std::vector<ScriptShot> shots;
};

// Items are separated by white space: a single printable character, a key
// name (ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,
// PGUP, PGDN, INS, DEL, F1-F12, CTRL+A-CTRL+Z), +MS (a wait), shot:FILE,
// clock:HH:MM:SS.hh or count-us:N (each at most once; they go to
// `settings`, when given). A line whose first non-blank character is # is
// a comment. A bad item raises KeyScriptError with its place.
KeyScript ParseKeyScript(std::string_view text, ScriptSettings* settings = nullptr);

// The longest script a file may hold: far beyond any real one, and small
// enough that reading one costs little memory.
constexpr std::size_t kMaxKeyScriptBytes = 16u << 20;

// Reads and parses the script in the file at `path`, as ParseKeyScript. A
// file that cannot be read, or holds more than kMaxKeyScriptBytes, raises
// KeyScriptFileError naming the reason; a bad item raises KeyScriptError.
KeyScript ReadKeyScriptFile(const std::string& path, ScriptSettings* settings = nullptr);

// `text` in double quotes as a terminal can show it: control characters,
// a NUL, the quote, the backslash and bytes beyond ASCII as \xHH escapes,
// and a text longer than `limit` bytes cut short with "..." after them.
std::string Quoted(std::string_view text, std::size_t limit = std::string_view::npos);

// How much of a value an error line echoes: enough to recognise it by, and
// never a screenful.
constexpr std::size_t kShownValueBytes = 120;

// The key a single key item types ("1", "ENTER", "CTRL+C"), without the
// rest of the language; none when `item` names no key.
std::optional<KeyString> KeyNamed(std::string_view item);

// The script item that types `key` ("1", "ENTER", "CTRL+C"); empty when the
// language has none. "#" types its key only where it is not first on a line.
std::string KeyItem(const KeyString& key);

}  // namespace prismatollo
