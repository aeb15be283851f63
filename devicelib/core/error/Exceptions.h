#pragma once

// The whole exception hierarchy.
#include "devicelib/core/error/FileException.h"
#include "devicelib/core/error/FirmwareUpdateException.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/core/error/PortException.h"
#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/core/error/ServiceInfoException.h"
