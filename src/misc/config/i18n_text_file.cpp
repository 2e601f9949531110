// Text files and the text preprocessor of CI18N.
#include "vyx/misc/i18n.h"

#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

namespace VXMISC
{

namespace
{

bool isBlank(ucchar c)
{
	return c == ' ' || c == '\t';
}

// Most files open at once through nested includes: deeper nesting is a loop of includes.
constexpr uint32 MaxIncludeDepth = 64;

void appendAscii(ucstring& out, const std::string& text)
{
	// Going through unsigned char keeps bytes above 127 from being sign-extended.
	for (unsigned char c : text)
		out.push_back(ucchar(c));
}

void appendMarker(ucstring& out, const ucstring& fileName, uint32 line)
{
	appendAscii(out, "#fileline \"");
	out += fileName;
	appendAscii(out, "\" " + std::to_string(line) + "\n");
}

} // namespace

// Text files

void CI18N::readTextBuffer(const uint8* buffer, uint32 size, ucstring& result, bool forceUtf8)
{
	static const uint8 utf8Header[] = {0xEF, 0xBB, 0xBF};
	result.clear();
	const bool hasUtf8Bom =
	    size >= 3 && buffer[0] == utf8Header[0] && buffer[1] == utf8Header[1] && buffer[2] == utf8Header[2];
	// The encoding is picked in this order: forced or marked UTF-8, UTF-16 by its byte order mark,
	// then one character per byte, as in Latin-1. forceUtf8 therefore wins over a UTF-16 mark.
	if (forceUtf8 || hasUtf8Bom)
	{
		const uint32 skip = hasUtf8Bom ? 3 : 0;
		result.fromUtf8(std::string(reinterpret_cast<const char*>(buffer) + skip, size - skip));
		return;
	}
	const bool le = size >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE;
	const bool be = size >= 2 && buffer[0] == 0xFE && buffer[1] == 0xFF;
	if (le || be)
	{
		const uint32 rest = size - 2;
		vxassert((rest & 1) == 0);
		result.resize(rest / 2);
		for (uint32 i = 0; i < rest / 2; ++i)
		{
			const uint8 a = buffer[2 + 2 * i], b = buffer[3 + 2 * i];
			// The bytes 41 00 in little endian and 00 41 in big endian both give 0x0041.
			result[i] = le ? ucchar(a | (b << 8)) : ucchar(b | (a << 8));
		}
		return;
	}
	result.resize(size);
	for (uint32 i = 0; i < size; ++i)
		result[i] = ucchar(buffer[i]);
}

// Starts a fresh preprocessor state and hands the work to _readTextFile, which calls itself for
// included files with the same state. Blocks left open are therefore counted here, once, after the
// outermost file.
void CI18N::readTextFile(const std::string& fileName, ucstring& result, bool forceUtf8, bool fileLookup,
                         bool preprocess, TLineEnding lineEndType, bool warnIfMissing)
{
	CPreprocessState state;
	_readTextFile(fileName, result, forceUtf8, fileLookup, preprocess, lineEndType, warnIfMissing, state);
	if (!state.IfStack.empty())
		vxwarning("Preprocess: Missing %u closing #endif after parsing %s", uint32(state.IfStack.size()),
		          fileName.c_str());
}

namespace
{

// Converts the line endings of the whole text.
void convertLineEndings(ucstring& text, CI18N::TLineEnding lineEndType)
{
	if (lineEndType == CI18N::LineEndingLF)
	{
		ucstring out;
		out.reserve(text.size() + text.size() / 10);
		for (size_t i = 0; i < text.size(); ++i)
		{
			// A CR before an LF is dropped and a lone CR becomes an LF, so "a\r\nb\rc" gives
			// "a\nb\nc".
			if (text[i] != '\r')
				out.push_back(text[i]);
			else if (i + 1 >= text.size() || text[i + 1] != '\n')
				out.push_back('\n');
		}
		text.swap(out);
	}
	else if (lineEndType == CI18N::LineEndingCRLF)
	{
		ucstring out;
		out.reserve(text.size() + text.size() / 10);
		for (size_t i = 0; i < text.size(); ++i)
		{
			const ucchar c = text[i];
			// A CR or LF gets its partner only where that is missing, so existing pairs stay as
			// they are and a second pass changes nothing.
			if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
				out.push_back('\r');
			out.push_back(c);
			if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
				out.push_back('\n');
		}
		text.swap(out);
	}
}

} // namespace

void CI18N::_readTextFile(const std::string& fileName, ucstring& result, bool forceUtf8, bool fileLookup,
                          bool preprocess, TLineEnding lineEndType, bool warnIfMissing, CPreprocessState& state)
{
	// The early returns below leave the text empty; a problem shows in the log, not in a return
	// value.
	result.clear();
	const std::string path = fileLookup ? CPath::lookup(fileName, false, warnIfMissing, true) : fileName;
	if (path.empty())
		return;
	// Paths with an '@' skip this test and go straight to open.
	if (path.find('@') == std::string::npos && !CFile::isOpenable(path))
	{
		vxwarning("CI18N::readTextFile : file '%s' does not exist, returning empty string", path.c_str());
		return;
	}

	try
	{
		CIFile file;
		// An empty file does not open; it gives an empty text.
		if (file.open(path))
		{
			std::vector<uint8> bytes(file.getStreamSize());
			if (!bytes.empty())
			{
				file.serialBuffer(bytes.data(), uint32(bytes.size()));
				readTextBuffer(bytes.data(), uint32(bytes.size()), result, forceUtf8);
			}
		}
	}
	catch (const Exception& e)
	{
		vxwarning("CI18N::readTextFile : can't read file '%s': %s", path.c_str(), e.what());
		result.clear();
		return;
	}

	if (preprocess)
	{
		ucstring wideName;
		wideName.fromUtf8(fileName);
		ucstring out;
		out.reserve(nextPowerOf2(uint32(result.size())));
		appendMarker(out, wideName, 1);

		const char* name = fileName.c_str();
		uint32 line = 1;
		// These iterators point into result, so it must not change until the swap at the end; the
		// output is built in out.
		ucstring::const_iterator it = result.begin();
		const ucstring::const_iterator last = result.end();
		// Looking at the top of the stack is enough, because blocks nested in a dropped one are
		// pushed as false.
		auto keeping = [&state]() { return state.IfStack.empty() || state.IfStack.back(); };

		while (it != last)
		{
			// Remembered so that a kept line is copied together with its leading blanks.
			const ucstring::const_iterator lineStart = it;
			while (it != last && isBlank(*it))
				++it;
			if (it == last || *it != '#')
			{
				skipLine(it, last, line);
				if (keeping())
					out.append(lineStart, it);
				continue;
			}
			++it;
			while (it != last && isBlank(*it))
				++it;

			const bool isInclude = matchToken("include", it, last);
			if (isInclude || matchToken("optional", it, last))
			{
				// The rest of the line, for example the quoted name, is met by the next pass as a
				// plain line, which drops and counts it.
				if (!keeping())
					continue;
				const uint32 directiveLine = line;
				skipWhiteSpace(it, last, nullptr, false);
				ucstring wideInclude;
				if (!parseMarkedString('"', '"', it, last, wideInclude, false))
				{
					vxwarning(isInclude ? "Preprocess: In file %s(%u) : Error parsing include file command"
					                    : "Preprocess: In file %s(%u) : Error parsing optional file command",
					          name, directiveLine);
				}
				else
				{
					// File names are UTF-8 on this system.
					const std::string written = wideInclude.toUtf8();
					std::string resolved = written;
					// The name is tried as written first, then relative to the directory of the
					// including file.
					if (!CFile::isOpenable(resolved))
						resolved = CFile::getPath(fileName) + written;
					if (!CFile::isOpenable(resolved))
					{
						if (isInclude)
							vxwarning("Preprocess: In file %s(%u) : Cannot include file '%s'", name, directiveLine,
							          written.c_str());
						else
							vxdebug("Preprocess: In file %s(%u) : Cannot include optional file '%s'", name,
							        directiveLine, written.c_str());
					}
					else if (state.IncludeDepth >= MaxIncludeDepth)
					{
						vxwarning("Preprocess: In file %s(%u) : Too many nested includes, '%s' is not included", name,
						          directiveLine, written.c_str());
					}
					else
					{
						if (isInclude)
							vxinfo("Preprocess: In file %s(%u) : Including '%s'", name, directiveLine,
							       resolved.c_str());
						else
							vxinfo("Preprocess: In file %s(%u) : Including optional '%s'", name, directiveLine,
							       resolved.c_str());
						ucstring sub;
						// The depth goes down again after the call, so the limit applies to
						// nesting and not to the number of includes. Since state is shared,
						// symbols defined in the included file stay defined here.
						++state.IncludeDepth;
						_readTextFile(resolved, sub, forceUtf8, fileLookup, preprocess, lineEndType, warnIfMissing,
						              state);
						--state.IncludeDepth;
						out += sub;
					}
				}
				skipLine(it, last, line);
				// The directive line is not copied and included text carries its own marker, so
				// this one switches back to the current file at the line after the directive.
				appendMarker(out, wideName, line);
				continue;
			}

			if (matchToken("define", it, last))
			{
				if (!keeping())
					continue;
				skipWhiteSpace(it, last, nullptr, false);
				std::string symbol;
				if (!parseLabel(it, last, symbol))
					vxwarning("Preprocess: In file %s(%u) : Error parsing #define command", name, line);
				else if (state.Defines.count(symbol))
					vxinfo("Preprocess: In file %s(%u) : symbol '%s' already defined", name, line, symbol.c_str());
				else
					state.Defines.insert(symbol);
				skipLine(it, last, line);
				appendMarker(out, wideName, line);
				continue;
			}

			const bool isIfdef = matchToken("ifdef", it, last);
			if (isIfdef || matchToken("ifndef", it, last))
			{
				if (!keeping())
				{
					// Pushed whatever the symbol says, so that the matching #endif removes this
					// entry and not the one of the outer block.
					state.IfStack.push_back(false);
					skipLine(it, last, line);
					continue;
				}
				skipWhiteSpace(it, last, nullptr, false);
				std::string symbol;
				// Comparing with isIfdef inverts the test for #ifndef: an undefined symbol gives
				// false == false, so its block is kept.
				if (!parseLabel(it, last, symbol))
					vxwarning(isIfdef ? "Preprocess: In file %s(%u) : Error parsing #ifdef command"
					                  : "Preprocess: In file %s(%u) : Error parsing #ifndef command",
					          name, line);
				else
					state.IfStack.push_back((state.Defines.count(symbol) != 0) == isIfdef);
				skipLine(it, last, line);
				appendMarker(out, wideName, line);
				continue;
			}

			if (matchToken("endif", it, last))
			{
				// An #endif without an open block must not reach the pop below, since the stack is
				// empty.
				if (state.IfStack.empty())
				{
					vxwarning("Preprocess: In file %s(%u) : Error found '#endif' without matching #if", name, line);
					skipLine(it, last, line);
					appendMarker(out, wideName, line);
					continue;
				}
				const bool popped = state.IfStack.back();
				state.IfStack.pop_back();
				skipLine(it, last, line);
				if (popped || !keeping())
					continue;
				appendMarker(out, wideName, line);
				continue;
			}

			vxwarning("Preprocess: In file %s(%u) : Error unrecognized preprocessor command", name, line);
			skipLine(it, last, line);
			appendMarker(out, wideName, line);
		}
		result.swap(out);
	}

	// Included parts were already converted in their own call; passing over them again leaves them
	// unchanged.
	convertLineEndings(result, lineEndType);
}

// Both forms begin with a byte order mark, which lets readTextBuffer recognise the encoding when
// the file is read back.
void CI18N::writeTextFile(const std::string& fileName, const ucstring& text, bool utf8)
{
	std::string bytes;
	if (utf8)
		bytes = "\xEF\xBB\xBF" + text.toUtf8();
	else
	{
		bytes.reserve(2 + text.size() * 2);
		bytes += "\xFF\xFE";
		for (ucchar c : text)
		{
			// Low byte first, as the FF FE mark announces.
			bytes.push_back(char(c & 0xff));
			bytes.push_back(char(c >> 8));
		}
	}
	// Through a temporary file: the old file stays until the new one is complete.
	COFile file(fileName, false, false, true);
	file.serialBuffer(reinterpret_cast<uint8*>(bytes.data()), uint32(bytes.size()));
	file.close();
}

} // namespace VXMISC
