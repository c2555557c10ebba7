#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/error.h"
#include "base/file.h"

namespace base {

// The folders of one tree that a run writes into. The top is opened as it is
// named; every folder below it is opened from its parent one name at a time,
// refusing a link, and then held: a folder that is swapped for a link while
// the run goes on keeps getting its files, and nothing is written where the
// link leads.
class FolderTree {
 public:
  // `first_opened` runs once for each folder, the first time it is opened.
  explicit FolderTree(std::string top, std::function<void(const OpenFolder&)> first_opened = {});

  // The folder `path`, with or without a trailing separator. A folder outside
  // the top is opened as it is named.
  Expected<std::shared_ptr<const OpenFolder>> Open(const std::string& path);

 private:
  Expected<std::shared_ptr<const OpenFolder>> OpenBelowTop(const std::string& path);
  void Keep(const std::string& path, const std::shared_ptr<const OpenFolder>& folder);

  std::string top_;
  std::function<void(const OpenFolder&)> first_opened_;
  // The folders opened last, most recent first. A run goes folder by folder,
  // so a few suffice, and a tree of many thousand folders does not hold as
  // many descriptors.
  std::list<std::pair<std::string, std::shared_ptr<const OpenFolder>>> recent_;
  std::map<std::string, decltype(recent_)::iterator> by_path_;
  std::set<std::string> seen_;
};

}  // namespace base
