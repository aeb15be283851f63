/*
 * Declares the failures of the service-information record as classes that differ only in name, so
 * handlers tell them apart by type.
 */
#pragma once

#include "devicelib/core/error/KxException.h"

namespace ZoDor {

// The service-information record.
ZODOR_FAMILY_EXCEPTION(ServiceInfoException);

ZODOR_CONCRETE_EXCEPTION(WrongStreamSize, ServiceInfoException);
ZODOR_CONCRETE_EXCEPTION(ServiceInfoCorrupted, ServiceInfoException);
ZODOR_CONCRETE_EXCEPTION(ServiceInfoNotReceived, ServiceInfoException);
ZODOR_CONCRETE_EXCEPTION(ServiceInfoNotSent, ServiceInfoException);

}  // namespace ZoDor
