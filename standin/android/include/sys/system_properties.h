// The one function of the Android property store that the plug-in calls.
#pragma once

// Copies the property into a buffer of 92 bytes and returns its length, 0 when it is not set.
extern "C" int __system_property_get(const char* name, char* value);
