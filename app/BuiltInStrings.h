#pragma once

#include "app/StringTable.h"
#include "app/UiLanguage.h"

// The updater's texts built into the program, for the front ends that have no resource
// system of their own: the same files the desktop front end carries as its resources
// (app/resources/strings-*.txt), taken in at build time.
StringTable builtInStrings(UiLanguage language);
