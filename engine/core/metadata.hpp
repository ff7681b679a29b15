// An ordered list of key/value pairs: setting an existing key replaces its value in place,
// a new key is appended, the empty key is a valid key. Keys are also indexed, so setting or
// finding one costs the same with a hundred thousand keys as with ten.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mdal {

class Metadata {
 public:
  using Entry = std::pair<std::string, std::string>;

  void set(const std::string &key, const std::string &value) {
    const auto [position, added] = index_.try_emplace(key, entries_.size());
    if (added)
      entries_.emplace_back(key, value);
    else
      entries_[position->second].second = value;
  }

  // The value of `key`, or nullptr when the key is absent.
  const std::string *find(const std::string &key) const {
    const auto position = index_.find(key);
    return position == index_.end() ? nullptr : &entries_[position->second].second;
  }

  size_t size() const { return entries_.size(); }
  const Entry &at(size_t index) const { return entries_[index]; }
  const std::vector<Entry> &entries() const { return entries_; }
  void clear() {
    entries_.clear();
    index_.clear();
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace mdal
