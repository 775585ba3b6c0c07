// The files the web node serves: the page (index.html) and exactly the files it names, read
// once at the start. Each named file is served under a name with its content's hash in it
// (tilehunt.3f2a9c01de.js), so a browser may keep it for a year; the page itself is asked for
// again each time. Nothing else is served: no directory listings, no other file.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace gatehouse::web {

struct Asset {
  std::string type;  // the Content-Type
  std::string plain;
  std::string gzip;  // empty when compressing gains nothing
  bool immutable = false;
};

class Page {
 public:
  // Reads directory/index.html and each file that one of its attributes names by a relative
  // path inside the directory. Empty problem when it worked, else what is wrong.
  std::string Load(const std::string& directory);

  // The asset served at the path ("/", "/index.html" or a hashed name), or nullptr.
  const Asset* Find(std::string_view path) const;

  // The page as served, its attributes pointing at the hashed names (for tests).
  const std::string& Html() const { return assets_.at("/").plain; }

 private:
  std::map<std::string, Asset, std::less<>> assets_;
};

// The Content-Type for a file name, by its extension.
std::string ContentType(std::string_view name);

// The hashed name for a file: "dir/stem.HASH.ext" (HASH the first 10 hex digits of its SHA-1).
std::string HashedName(std::string_view name, std::string_view content);

}  // namespace gatehouse::web
