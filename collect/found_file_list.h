#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace collect {

// The ordered list of full picture paths that a search fills and a gallery
// run reads. Counts and indexes are 16-bit, so it holds at most 32,767 entries.
class FoundFileList {
 public:
  static constexpr int kMaxEntries = 32767;

  // Observers for a view of the list; each may be left empty.
  struct Observer {
    std::function<void()> cleared;
    std::function<void(int index)> added;
    std::function<void(int index)> selected;
  };

  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  void Clear();
  // False, and nothing added, when the list is full.
  [[nodiscard]] bool AddAtEnd(std::string path);
  int16_t Count() const { return static_cast<int16_t>(entries_.size()); }
  const std::string& Entry(int index) const { return entries_.at(static_cast<size_t>(index)); }
  // Highlights one entry; -1 highlights none.
  void Select(int index);
  int Selected() const { return selected_; }
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  int selected_ = -1;
  Observer observer_;
};

}  // namespace collect
