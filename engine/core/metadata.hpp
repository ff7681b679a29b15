// An ordered list of key/value pairs: setting an existing key replaces its value in place,
// a new key is appended, the empty key is a valid key.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mdal {

class Metadata {
 public:
  using Entry = std::pair<std::string, std::string>;

  void set(const std::string &key, const std::string &value) {
    for (Entry &entry : entries_) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    entries_.emplace_back(key, value);
  }

  // The value of `key`, or nullptr when the key is absent.
  const std::string *find(const std::string &key) const {
    for (const Entry &entry : entries_)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }

  size_t size() const { return entries_.size(); }
  const Entry &at(size_t index) const { return entries_[index]; }
  const std::vector<Entry> &entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace mdal
