/*
 * Checks what the library's exceptions promise their handlers: the message, the family and the
 * type name. The message tests pin the limit of 512 characters for construction and setMessage,
 * and that copying, composing with raise and rethrowing leave the text as it was. The family tests
 * pair throwing, which makes a thrower for a class, with caughtBy, which tries one handler type on
 * it. The last tests cover getTypeName with its caller-supplied buffer and the helper that reports
 * an unsupported service.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {
namespace {

TEST(KxException, KeepsAMessageOfExactly512CharactersWhole) {
    const std::wstring text(512, L'x');
    const CannotReadFromPortException e(text);
    EXPECT_EQ(e.getMessage(), text);
}

TEST(KxException, CutsLongerMessagesTo512TerminatedCharacters) {
    // 513 is the first length that has to be cut.
    for (std::size_t length : {513u, 600u, 5000u}) {
        std::wstring text(length, L'a');
        // Index 511 is the 512th character, the last to survive. The marker there shows that the
        // terminator takes no place from the text: a cut to 511 would end in a.
        text[511] = L'z';
        const LostConnectionException e(text);
        const std::wstring message = e.getMessage();
        EXPECT_EQ(message.size(), 512u) << length;
        EXPECT_EQ(message.back(), L'z');
    }
}

TEST(KxException, SetMessageReplacesAndCutsTheSameWay) {
    WrongProtocolVersionException e(L"first");
    e.setMessage(std::wstring(700, L'b'));
    EXPECT_EQ(e.getMessage(), std::wstring(512, L'b'));
    // Goes from the longest message to the empty one, so text left over from the earlier call
    // would show.
    e.setMessage(L"");
    EXPECT_EQ(e.getMessage(), L"");
}

TEST(KxException, DefaultAndEmptyMessagesAreEmpty) {
    EXPECT_EQ(NoDeviceFoundException().getMessage(), L"");
    EXPECT_EQ(NoDeviceFoundException(L"").getMessage(), L"");
}

TEST(KxException, CopiesCarryTheWholeMessage) {
    const ErrorInProtocolException original(L"X::y -- Missing SYNC.");
    const ErrorInProtocolException copy = original;  // NOLINT: the copy is the point
    EXPECT_EQ(copy.getMessage(), L"X::y -- Missing SYNC.");
}

TEST(KxException, ComposesPiecesWithNothingBetweenThem) {
    try {
        raise<UnableToOpenPortException>({L"WinSerialPort::openPort -- ", L" Port ", L"\"",
                                          L"\\\\.\\COM3", L"\"", L" can't be opened."});
        FAIL() << "nothing thrown";
    } catch (const PortException& e) {
        // The two spaces before Port come from the end of the first piece and the start of the
        // second; nothing is trimmed either.
        EXPECT_EQ(e.getMessage(),
                  L"WinSerialPort::openPort --  Port \"\\\\.\\COM3\" can't be opened.");
    }
}

// Whether a thrower's exception is caught by a handler of the family Catch.
template <class Catch>
bool caughtBy(const std::function<void()>& thrower) {
    // The inner handler answers for Catch. Another KxException gets past it to the outer one and
    // gives false, as does a thrower that throws nothing. An exception outside KxException leaves
    // the function and fails the test.
    try {
        try {
            thrower();
        } catch (const Catch&) {
            return true;
        }
    } catch (const KxException&) {
        return false;
    }
    return false;
}

// Wrapping the throw delays it until caughtBy calls it inside its try block; a throw while the
// arguments are evaluated would miss the handlers.
template <class E>
std::function<void()> throwing() {
    return [] { throw E(L"m"); };
}

TEST(KxException, FamiliesCatchTheirMembersOnly) {
    EXPECT_TRUE(caughtBy<ProtocolException>(throwing<MethodCollisionException>()));
    EXPECT_TRUE(caughtBy<ProtocolException>(throwing<LostConnectionException>()));
    EXPECT_TRUE(caughtBy<ProtocolException>(throwing<TransmissionCanceledByUserException>()));
    EXPECT_TRUE(caughtBy<ProtocolException>(throwing<ErrorOnSettingSerialNumber>()));
    EXPECT_FALSE(caughtBy<PortException>(throwing<NoDeviceFoundException>()));
    EXPECT_TRUE(caughtBy<FirmwareUpdateException>(throwing<NoDeviceFoundException>()));
    EXPECT_TRUE(caughtBy<FileException>(throwing<CannotMakeDirectoryException>()));
    EXPECT_TRUE(caughtBy<FileException>(throwing<CannotReadFileSizeException>()));
    EXPECT_FALSE(caughtBy<FileException>(throwing<CannotReadFromPortException>()));
    EXPECT_TRUE(caughtBy<ServiceInfoException>(throwing<ServiceInfoCorrupted>()));
    EXPECT_FALSE(caughtBy<ProtocolException>(throwing<WrongStreamSize>()));
    EXPECT_TRUE(caughtBy<KxException>(throwing<CannotSwitchFlashBanksException>()));
}

TEST(KxException, RethrowKeepsTheInnermostClassAndMessage) {
    try {
        try {
            throw TransmissionCanceledByUserException(L"inner");
        } catch (KxException&) {
            throw;  // a clean-up handler passes the same object on
        }
    } catch (const KxException& e) {
        // typeid on a reference to a polymorphic class gives the dynamic type. Rethrowing with a
        // named object instead of a bare throw would copy only the KxException part and fail here.
        EXPECT_EQ(typeid(e), typeid(TransmissionCanceledByUserException));
        EXPECT_EQ(e.getMessage(), L"inner");
    }
}

TEST(KxException, TypeNameIsTheRootNameForEveryClass) {
    wchar_t a[64] = {};
    wchar_t b[64] = {};
    LostConnectionException(L"x").getTypeName(a, 64);
    WrongProtocolVersionException(L"y").getTypeName(b, 64);
    EXPECT_EQ(std::wstring(a), std::wstring(b));
    EXPECT_EQ(std::wstring(a), std::wstring(KxException::kTypeName));
}

TEST(KxException, TypeNameWithASmallCapacityKeepsTheLeadingCharactersTerminated) {
    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The capacity counts the terminator: 6 leaves room for five characters and the null at index
    // 5, so index 6 must still hold the fill character.
    LostConnectionException().getTypeName(buffer, 6);
    EXPECT_EQ(std::wstring(buffer), std::wstring(KxException::kTypeName.substr(0, 5)));
    EXPECT_EQ(buffer[6], L'#');  // nothing written past the capacity

    wchar_t untouched = L'#';
    // With capacity 0 not even a terminator may be written.
    LostConnectionException().getTypeName(&untouched, 0);
    EXPECT_EQ(untouched, L'#');
}

TEST(ServiceNotSupported, ThrowsWrongProtocolVersionWithThePrefix) {
    try {
        throwServiceNotSupported(L"NoFileTransferStrategy::sendFile -- ");
    } catch (const WrongProtocolVersionException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"NoFileTransferStrategy::sendFile -- Service isn't supported for currently "
                  L"selected device.");
        // Leaves before the FAIL below, which is reached only when nothing was thrown.
        return;
    }
    FAIL() << "nothing thrown";
}

}  // namespace
}  // namespace ZoDor
