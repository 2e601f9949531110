// Reading a configuration file and its chain of root files.
#include "vyx/misc/config_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "vyx/misc/config_file_parser.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i18n.h"
#include "vyx/misc/path.h"

namespace VXMISC
{

using CConfigVar = CConfigFile::CConfigVar;

// Reading

void CConfigFile::load(const std::string& fileName, bool lookupPaths)
{
	if (fileName.empty())
	{
		vxwarning("CF: Can't load a empty file name configfile");
		return;
	}
	FileNames.assign(1, fileName);
	LastModified.assign(1, 0);
	if (!PolledFiles)
		PolledFiles = new std::vector<CConfigFile*>;
	if (std::find(PolledFiles->begin(), PolledFiles->end(), this) == PolledFiles->end())
		PolledFiles->push_back(this);
	reparse(lookupPaths);
}

namespace
{
// Whether two resolved names denote the same file (the same text, or the same file on disk).
bool sameFile(const std::string& a, const std::string& b)
{
	if (a == b)
		return true;
	std::error_code ec;
	return std::filesystem::equivalent(a, b, ec) && !ec;
}
} // namespace

void CConfigFile::reparse(bool lookupPaths)
{
	if (FileNames.empty())
	{
		vxwarning("CF: Can't reparse config file because file name is empty");
		return;
	}
	std::string name = FileNames[0];
	FileNames.clear();
	LastModified.clear();

	CConfigParseState& st = configParseState();
	st.SetInThisRead.clear();
	st.Rereading = false;

	while (!name.empty())
	{
		if (lookupPaths)
			name = CPath::lookup(name, true, true, true);
		else
			name = CPath::makeAbsolutePath(name, false);
		if (FileNames.empty())
		{
			// Only a read of the same main file again replaces what the last read appended;
			// another file loaded into the object appends to what is there.
			st.Rereading = !_LastMainFile.empty() && sameFile(name, _LastMainFile);
			_LastMainFile = name;
		}
		vxdebug("CF: Adding config file '%s' in the config file", name.c_str());
		FileNames.push_back(name);
		LastModified.push_back(CFile::getFileModificationDate(name));

		// A folder, a pipe or a device, or a file that does not open, is told with why, not read.
		if (CFile::fileExists(name) &&
		    (CFile::isDirectory(name) || CFile::isSpecialFile(name) || !CFile::isOpenable(name)))
			throw EFileNotFound(name, CFile::whyNotReadable(name));
		if (CPath::lookup(name, false, true, true).empty())
		{
			vxwarning("CF: Config file '%s' not found in the path '%s'", name.c_str(),
			          CPath::normalizePath(CPath::currentDirectory(), true).c_str());
			throw EFileNotFound(name);
		}

		ucstring content;
		CI18N::readTextFile(name, content, true, true, true, CI18N::LineEndingAsIs, true);

		resetConfigParse(content.toUtf8(), FileNames.size() == 1, FileNames.size() > 1);
		if (!parseConfig(Variables))
		{
			const std::string debugName = "debug_" + CFile::getFilename(name);
			try
			{
				CI18N::writeTextFile(debugName, content, true);
			}
			catch (const Exception& e)
			{
				vxwarning("CF: Can't write '%s': %s", debugName.c_str(), e.what());
			}
			const std::string where = st.ParseFileName ? *st.ParseFileName : name;
			vxwarning(
			    "CF: Parsing error in file %s line %d, look in '%s' for a preprocessed version of the config file",
			    where.c_str(), st.ParseLine, debugName.c_str());
			const sint32 line = st.ParseLine;
			st.Text.clear();
			throw EParseError(name, line);
		}

		if (st.SkippedBytes)
			vxwarning("CF: '%s': skipped %u byte(s) of no syntax, the first on line %d (\\x%02x)", name.c_str(),
			          unsigned(st.SkippedBytes), int(st.FirstSkippedLine), unsigned(st.FirstSkipped));
		st.ParseFileName.reset();
		for (CConfigVar& v : Variables)
			v.SetByCurrentFile = false;
		st.Text.clear();
		st.Text.shrink_to_fit();

		CConfigVar* root = findVar("RootConfigFilename");
		if (!root)
		{
			name.clear();
			continue;
		}
		std::string r = root->asString(0);
		if (r.empty())
		{
			name.clear();
			continue;
		}
		if (!CFile::isOpenable(r))
			r = CPath::normalizePath(CFile::getPath(FileNames[0]), true) + r;
		r = CPath::makeAbsolutePath(r, false);
		if (sameFile(r, name))
		{
			name.clear();
			continue;
		}
		for (const std::string& done : FileNames)
		{
			if (sameFile(r, done))
			{
				vxwarning(
				    "CF: Root config file '%s' named in '%s' was already read, the chain of root files is a cycle",
				    r.c_str(), name.c_str());
				throw ERootConfigCycle(name, r);
			}
		}
		vxinfo("CF: RootConfigFilename variable found in the '%s' config file, parse the root config file '%s'",
		       name.c_str(), r.c_str());
		name = r;
	}

	if (FileCallback)
		FileCallback();
}

} // namespace VXMISC
