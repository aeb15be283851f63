#include "cli/ServiceCodes.h"

namespace kestrix {

const std::vector<ServiceCode>& serviceCodes() {
    // Where the library defines a code only by the protocol family that answers it, the text
    // names that family rather than guessing a function.
    static const std::vector<ServiceCode> codes = {
        {0, "device present"},
        {1, "monitor mode"},
        {2, "Vellix maintenance"},
        {3, "Vellix maintenance"},
        {4, "file transfer"},
        {5, "BrailleSystem/DiRevAz file operations"},
        {6, "BrailleSystem/DiRevAz file operations"},
        {7, "BrailleSystem/DiRevAz file operations"},
        {8, "BrailleSystem/DiRevAz file operations"},
        {9, "file transfer, BrailleSystem 2005 and later"},
        {10, "file transfer, BrailleSystem 2005 and later"},
        {11, "firmware upload"},
        {12, "read the serial number"},
        {13, "write the serial number"},
        {14, "braille tables"},
        {15, "BrailleSystem/DiRevAz file operations"},
        {16, "braille tables searched backwards"},
        {17, "Vellix file transfer"},
        {18, "file transfer, BrailleSystem 20010 and later"},
        {19, "braille tables, BrailleSystem 20010 and later"},
        {20, "file transfer, BrailleSystem 20010 and later"},
        {21, "service information"},
        {22, "braille table names and activation"},
        {23, "DiRevAz/Qdx maintenance"},
        {24, "DiRevAz/Qdx maintenance"},
        {25, "DiRevAz/Qdx maintenance"},
        {26, "DiRevAz/Qdx maintenance"},
        {27, "real-time clock"},
        {28, "DiRevAz maintenance"},
        {29, "braille processor firmware"},
        {30, "USB processor firmware"},
        {31, "directories"},
        {32, "directories"},
        {33, "DiRevAz 1.02 file transfer"},
        {34, "DiRevAz 1.03 maintenance"},
        {35, "RDX monitor (stopRDX)"},
        {36, "firmware version"},
        {37, "Bluetooth variant"},
    };
    return codes;
}

}  // namespace kestrix
