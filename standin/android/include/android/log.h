// The one function of the Android log that the plug-in calls.
#pragma once

extern "C" int __android_log_write(int priority, const char* tag, const char* text);
