// The version, state, comments and change log that every sheet file carries on its root element.
#ifndef VX_DORVAIN_HEADER_H
#define VX_DORVAIN_HEADER_H

#include <string>

#include <libxml/tree.h>

#include "vyx/misc/common.h"
#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

class CFileHeader
{
public:
	enum TState
	{
		Modified = 0,
		Checked,
	};

	CFileHeader();

	// Replaces every field from the root node; a bad "Version" or "State" throws EXmlParsingError.
	void read(xmlNodePtr root);
	// Adds "Version", "State" and, when not empty, COMMENTS and LOG to the root node.
	void write(xmlNodePtr root) const;

	// Appends "<date> (<login>) <text>", on a new line when the log is not empty.
	void addLog(const char* text);
	void setComments(const char* text);

	static const char* getStateString(TState state);

	void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

	sint32 MajorVersion;
	sint32 MinorVersion;
	TState State;
	std::string Comments;
	std::string Log;
};

} // namespace VXDORVAIN

#endif
