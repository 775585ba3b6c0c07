#include "platform/sysopview.h"

namespace gatehouse::platform {

bool StartSysopView() { return false; }
void StopSysopView() {}
void DrawSysopView(const TextScreen&) {}
void SuspendSysopView() {}
void ResumeSysopView(const TextScreen&) {}
int SysopViewKeyDescriptor() { return -1; }
std::string ReadSysopViewKey() { return {}; }

}  // namespace gatehouse::platform
