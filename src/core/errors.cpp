#include "core/errors.h"

#include <cerrno>

namespace gatehouse {

int16_t ErrorNumberFromErrno(int errnoValue, bool creating) {
  switch (errnoValue) {
    case ENOENT:
      return creating ? ERR_PATH_NOT_FOUND : ERR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERR_PERMISSION_DENIED;
    case EISDIR:
    case ELOOP:
    case ESTALE:  // the file is no longer the one that was read: not written
    case ETXTBSY:
    case EBUSY:
      return ERR_PATH_ACCESS;
    case ENAMETOOLONG:
    case EINVAL:
      return ERR_BAD_FILE_NAME;
    case EEXIST:
      return ERR_FILE_EXISTS;
    case EBADF:
      return ERR_BAD_FILE_NUMBER;
    case ENOMEM:
      return ERR_OUT_OF_MEMORY;
    case EOVERFLOW:  // a file too large to be read whole (platform::ERRNO_TOO_LARGE_TO_READ)
      return ERR_OUT_OF_STRING_SPACE;
    case ENXIO:
    case ENODEV:
      return ERR_DEVICE_UNAVAILABLE;
    case ETIMEDOUT:
      return ERR_DEVICE_TIMEOUT;
    default:
      return ERR_DEVICE_IO;
  }
}

}  // namespace gatehouse
