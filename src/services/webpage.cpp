/*
 * Load reads index.html, gives the local files its attributes name their hashed names, and fills a
 * map from request path to Asset that Find looks up. LocalPath decides which values may be files,
 * HashedName names them, and MakeAsset keeps the type, the bytes and a gzip form where that pays.
 * Find hands out pointers into the map, so a later successful Load on the same Page invalidates
 * them.
 */
#include "services/webpage.h"

#include <cstring>

#include "platform/files.h"
#include "platform/netserve.h"
#include "services/webprotocol.h"

namespace gatehouse::web {

namespace {

// A path the page may name: relative, inside the directory, nothing a browser would resolve
// elsewhere.
bool LocalPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find("://") != std::string_view::npos) return false;
  // With a query, fragment, colon or backslash, the URL and the file path could mean different
  // things, so such a value stays as written.
  if (path.find_first_of("?#:\\") != std::string_view::npos) return false;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    // Whole parts are compared: "img/../x" and "a//b" are refused, while "a..b" passes.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return true;
}

Asset MakeAsset(std::string_view name, std::string bytes, bool immutable) {
  Asset asset{ContentType(name), std::move(bytes), {}, immutable};
  std::string packed = platform::GzipBytes(asset.plain);
  // Packing must save more than 64 bytes: for 1000 plain bytes a packed size of 935 is kept and
  // 936 is dropped.
  if (!packed.empty() && packed.size() + 64 < asset.plain.size()) asset.gzip = std::move(packed);
  return asset;
}

}  // namespace

std::string ContentType(std::string_view name) {
  static constexpr std::pair<const char*, const char*> TYPES[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
      {".png", "image/png"},                 {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"}, {".woff2", "font/woff2"},
  };
  for (const auto& [extension, type] : TYPES) {
    size_t n = std::strlen(extension);
    if (name.size() >= n && name.substr(name.size() - n) == extension) return type;
  }
  return "application/octet-stream";
}

std::string HashedName(std::string_view name, std::string_view content) {
  std::string hash = Sha1Hex(content).substr(0, 10);
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // A dot in a directory name is no extension: "v1.2/readme" gets the hash at its end, "js/app.js"
  // becomes "js/app.HASH.js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(name) + "." + hash;
  return std::string(name.substr(0, dot)) + "." + hash + std::string(name.substr(dot));
}

std::string Page::Load(const std::string& directory) {
  std::string html;
  std::string indexPath = directory + "/index.html";
  if (int error = platform::ReadWholeFile(indexPath, html); error != 0)
    return indexPath + ": " + std::strerror(error);

  // Every attribute value ="path" that names a file of the page becomes its hashed name.
  std::map<std::string, Asset, std::less<>> assets;
  std::string served;
  size_t at = 0;
  while (true) {
    size_t open = html.find("=\"", at);
    if (open == std::string::npos) break;
    size_t close = html.find('"', open + 2);
    if (close == std::string::npos) break;
    std::string value = html.substr(open + 2, close - open - 2);
    served.append(html, at, open + 2 - at);
    std::string bytes;
    // A value that cannot be read as a file goes out unchanged and does not fail the load.
    if (LocalPath(value) && platform::ReadWholeFile(directory + "/" + value, bytes) == 0) {
      std::string name = HashedName(value, bytes);
      assets["/" + name] = MakeAsset(value, std::move(bytes), true);
      served += name;
    } else {
      served += value;
    }
    // Stays on the closing quote, which the next append copies.
    at = close;
  }
  served.append(html, at, std::string::npos);
  assets["/"] = MakeAsset("index.html", std::move(served), false);
  // Replaced last, so a failed read of index.html leaves the earlier assets in place.
  assets_ = std::move(assets);
  return {};
}

const Asset* Page::Find(std::string_view path) const {
  if (path == "/index.html") path = "/";
  auto found = assets_.find(path);
  return found == assets_.end() ? nullptr : &found->second;
}

}  // namespace gatehouse::web
