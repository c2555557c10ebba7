/*
 * Keeps found paths in order, refuses any beyond kMaxEntries, and tells an attached view each time
 * the list is cleared, grows or changes its selection.
 */
#include "collect/found_file_list.h"

namespace collect {

void FoundFileList::Clear() {
  entries_.clear();
  selected_ = -1;
  if (observer_.cleared) observer_.cleared();
}

bool FoundFileList::AddAtEnd(std::string path) {
  if (entries_.size() >= static_cast<size_t>(kMaxEntries)) return false;
  entries_.push_back(std::move(path));
  if (observer_.added) observer_.added(static_cast<int>(entries_.size()) - 1);
  return true;
}

void FoundFileList::Select(int index) {
  // An index out of range selects none, -1, and the observer hears of it either way.
  selected_ = (index >= 0 && index < static_cast<int>(entries_.size())) ? index : -1;
  if (observer_.selected) observer_.selected(selected_);
}

}  // namespace collect
