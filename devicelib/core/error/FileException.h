#pragma once

#include "devicelib/core/error/KxException.h"

namespace ZoDor {

// Local files and device directories.
ZODOR_FAMILY_EXCEPTION(FileException);

ZODOR_CONCRETE_EXCEPTION(CannotChangeToDirectoryException, FileException);
ZODOR_CONCRETE_EXCEPTION(PathTooLongException, FileException);
ZODOR_CONCRETE_EXCEPTION(FileNotFoundException, FileException);
ZODOR_CONCRETE_EXCEPTION(CannotOpenFileException, FileException);
ZODOR_CONCRETE_EXCEPTION(CannotReadFromFileException, FileException);
ZODOR_CONCRETE_EXCEPTION(CannotWriteToFileException, FileException);
ZODOR_CONCRETE_EXCEPTION(CannotDeleteFileException, FileException);
ZODOR_CONCRETE_EXCEPTION(CannotReadFileSizeException, FileException);
// Never raised by the library; a directory step names it in a catch clause.
ZODOR_CONCRETE_EXCEPTION(CannotMakeDirectoryException, FileException);

}  // namespace ZoDor
