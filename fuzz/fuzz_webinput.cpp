// What a browser (or anyone) sends the web node: request heads, then WebSocket frames, and the
// Origin and Host values judged from them.
#include <string>

#include "fuzzcommon.h"
#include "services/webprotocol.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::EndsWell([&] {
    web::Request request;
    size_t used = 0;
    while (web::ParseRequestHead(bytes, request, used) == web::HeadResult::COMPLETE) {
      (void)web::UpgradeProblem(request);
      (void)request.KeepAlive();
      (void)web::OriginAllowed(request.Header("origin"), request.Header("host"), {"bbs.example:8443", "x"});
      (void)web::AcceptKey(request.Header("sec-websocket-key"));
      bytes.remove_prefix(used);
    }
    web::Frame frame;
    while (web::ParseClientFrame(bytes, frame, used) == web::FrameResult::COMPLETE) bytes.remove_prefix(used);
  });
  return 0;
}
