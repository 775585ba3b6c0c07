/*
 * Folds the system's errno values into fewer run-time error numbers, so several causes share one.
 */
#include "door/errors.h"

#include <cerrno>

namespace gatehouse {

int16_t ErrorNumberFromErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return ERR_FILE_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
      return ERR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERR_PERMISSION_DENIED;
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERR_PATH_ACCESS;
    // Zero lands here too, so call this only after a failure.
    default:
      return ERR_DEVICE_IO;
  }
}

}  // namespace gatehouse
