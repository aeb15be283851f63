#pragma once

#include "devicelib/core/error/KxException.h"

namespace ZoDor {

// The byte channel to a display: opening, settings, reading, writing.
ZODOR_FAMILY_EXCEPTION(PortException);

ZODOR_CONCRETE_EXCEPTION(UnableToOpenPortException, PortException);
ZODOR_CONCRETE_EXCEPTION(CannotWriteToPortException, PortException);
ZODOR_CONCRETE_EXCEPTION(CannotReadFromPortException, PortException);
ZODOR_CONCRETE_EXCEPTION(ErrorOnInitializationException, PortException);

}  // namespace ZoDor
