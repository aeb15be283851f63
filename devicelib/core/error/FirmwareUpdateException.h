/*
 * Gives each way an update can fail its own class under one family base, so a handler can catch a
 * single failed step or the whole family. The macro makes the family's constructors protected, so
 * the base itself is not created, only classes derived from it.
 */
#pragma once

#include "devicelib/core/error/KxException.h"

namespace ZoDor {

// Finding a device and updating its firmware.
ZODOR_FAMILY_EXCEPTION(FirmwareUpdateException);

ZODOR_CONCRETE_EXCEPTION(NoDeviceFoundException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(NoHexFileFoundException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(HexFilesAreEmptyException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(WrongAmountOfHexFilesException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(CannotSwitchToEpromException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(CannotSwitchToFlashException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(CannotSwitchFlashBanksException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(CannotDeleteFlashException, FirmwareUpdateException);
ZODOR_CONCRETE_EXCEPTION(ErrorWhileLoadingHexFileException, FirmwareUpdateException);

}  // namespace ZoDor
