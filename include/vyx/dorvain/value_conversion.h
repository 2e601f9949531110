// Conversions between the text of form values and the basic types, both ways.
#ifndef VX_DORVAIN_VALUE_CONVERSION_H
#define VX_DORVAIN_VALUE_CONVERSION_H

#include <functional>
#include <string>

#include "vyx/misc/rgba.h"
#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

// Receives the message of a failed conversion ("Can't convert the string ...").
typedef std::function<void(const char* message)> TConvertSink;

// Text to value. On failure the sink gets the message and false is returned; the target is left
// as it was, except a float, which is set to 0. Numbers are read as one 32-bit float, clamped to
// the target's range and truncated toward zero; a colour sets red, green and blue, never alpha.
bool convertText(sint8& result, const char* text, const TConvertSink& sink);
bool convertText(uint8& result, const char* text, const TConvertSink& sink);
bool convertText(sint16& result, const char* text, const TConvertSink& sink);
bool convertText(uint16& result, const char* text, const TConvertSink& sink);
bool convertText(sint32& result, const char* text, const TConvertSink& sink);
bool convertText(uint32& result, const char* text, const TConvertSink& sink);
bool convertText(float& result, const char* text, const TConvertSink& sink);
bool convertText(double& result, const char* text, const TConvertSink& sink);
bool convertText(bool& result, const char* text, const TConvertSink& sink);
bool convertText(VXMISC::CRGBA& result, const char* text, const TConvertSink& sink);

// Value to text, in the "C" conventions.
std::string formatValue(sint8 value);
std::string formatValue(uint8 value);
std::string formatValue(sint16 value);
std::string formatValue(uint16 value);
std::string formatValue(sint32 value);
std::string formatValue(uint32 value);
std::string formatValue(float value);
std::string formatValue(double value);
std::string formatValue(bool value);
std::string formatValue(const VXMISC::CRGBA& value);

} // namespace VXDORVAIN

#endif
