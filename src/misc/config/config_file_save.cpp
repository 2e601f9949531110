// Saving, display and change polling of configuration files.
#include <cstdio>
#include <ctime>

#include "vyx/misc/config_file.h"
#include "vyx/misc/config_file_parser.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/log.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
std::string padded(const std::string& name)
{
	std::string s = name;
	if (s.size() < 20)
		s.append(20 - s.size(), ' ');
	return s;
}

std::string valueText(const CConfigFile::CConfigVar& var, size_t i)
{
	switch (var.Type)
	{
		case CConfigFile::CConfigVar::TypeInt:
			return std::to_string(var.IntValues[i]);
		case CConfigFile::CConfigVar::TypeString:
			return "\"" + var.StrValues[i] + "\"";
		case CConfigFile::CConfigVar::TypeReal:
			return formatFixed(var.RealValues[i], 10);
		default:
			return std::string();
	}
}

size_t valueCount(const CConfigFile::CConfigVar& var)
{
	switch (var.Type)
	{
		case CConfigFile::CConfigVar::TypeInt:
			return var.IntValues.size();
		case CConfigFile::CConfigVar::TypeString:
			return var.StrValues.size();
		case CConfigFile::CConfigVar::TypeReal:
			return var.RealValues.size();
		default:
			return 0;
	}
}

uint32 LastCheckTime = 0;
bool CheckClockStarted = false;
} // namespace

void CConfigFile::save()
{
	const std::string& name = getFilename();
	std::string text;
	for (const CConfigVar& var : Variables)
	{
		if (var.Root)
			continue;
		size_t n = valueCount(var);
		if (var.IsArray)
		{
			text += padded(var.Name) + " = {";
			for (size_t i = 0; i < n; ++i)
			{
				if (var.ValuesPerLine > 0 && i % size_t(var.ValuesPerLine) == 0)
					text += "\n\t";
				text += valueText(var, i) + (i + 1 < n ? ", " : " ");
			}
			text += "\n};\n";
		}
		else if (var.Type != CConfigVar::TypeUnknown && n > 0)
			text += padded(var.Name) + " = " + valueText(var, 0) + ";\n";
	}
	// Written through a temporary file: the old file stays until the new one is complete.
	COFile f;
	try
	{
		if (name.empty() || !f.open(name, false, true, true))
		{
			vxwarning("CF: Couldn't create %s file", name.c_str());
			return;
		}
		if (!text.empty())
			f.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
		f.close();
	}
	catch (const Exception&)
	{
		vxwarning("CF: Couldn't create %s file", name.c_str());
	}
}

void CConfigFile::display()
{
	display(InfoLog);
}

void CConfigFile::display(CLog* log)
{
	if (!log)
		return;
	uint32 roots = FileNames.empty() ? 0 : uint32(FileNames.size() - 1);
	log->displayRawLine("Config file %s have %u variables and %u root config file:", getFilename().c_str(),
	                    uint32(Variables.size()), roots);
	log->displayRaw("Root config files: ");
	for (size_t i = 1; i < FileNames.size(); ++i)
		log->displayRawString(FileNames[i].c_str());
	log->displayRawLine("%s", "");
	log->displayRawLine("------------------------------------------------------");
	for (const CConfigVar& var : Variables)
	{
		log->displayRaw("%s", var.Callback ? "CB " : "   ");
		log->displayRaw("%s", var.Root ? "Root " : "     ");
		size_t n = valueCount(var);
		if (var.IsArray)
		{
			if (var.Type == CConfigVar::TypeUnknown)
			{
				log->displayRawLine("%-20s { }", var.Name.c_str());
				continue;
			}
			log->displayRaw("%-20s { ", var.Name.c_str());
			for (size_t i = 0; i < n; ++i)
				switch (var.Type)
				{
					case CConfigVar::TypeInt:
						log->displayRaw("'%d' ", var.IntValues[i]);
						break;
					case CConfigVar::TypeString:
						log->displayRaw("\"%s\" ", var.StrValues[i].c_str());
						break;
					default:
						log->displayRaw("`%s` ", formatFixed(var.RealValues[i]).c_str());
						break;
				}
			log->displayRawLine("}");
			continue;
		}
		if (var.Type == CConfigVar::TypeUnknown || n == 0)
			log->displayRawLine("%-20s <Unknown>", var.Name.c_str());
		else if (var.Type == CConfigVar::TypeInt)
			log->displayRawLine("%-20s '%d'", var.Name.c_str(), var.IntValues[0]);
		else if (var.Type == CConfigVar::TypeReal)
			log->displayRawLine("%-20s `%s`", var.Name.c_str(), formatFixed(var.RealValues[0]).c_str());
		else
			log->displayRawLine("%-20s \"%s\"", var.Name.c_str(), var.StrValues[0].c_str());
	}
}

void CConfigFile::checkConfigFiles()
{
	if (!PolledFiles)
		return;
	uint32 now = uint32(std::time(nullptr));
	if (!CheckClockStarted)
	{
		CheckClockStarted = true;
		LastCheckTime = now;
	}
	if (CheckPeriod != 0 && uint64(CheckPeriod) > uint64(now - LastCheckTime) * 1000)
		return;
	LastCheckTime = now;
	// The objects as they are now; one that a callback destroys during the walk is blanked here.
	std::vector<CConfigFile*> files = *PolledFiles;
	std::vector<std::vector<CConfigFile*>*>& polls = configPollsInProgress();
	polls.push_back(&files);
	struct CPollEnd
	{
		std::vector<std::vector<CConfigFile*>*>& Polls;
		~CPollEnd() { Polls.pop_back(); }
	} pollEnd{polls};
	for (size_t index = 0; index < files.size(); ++index)
	{
		CConfigFile* cf = files[index];
		if (!cf)
			continue;
		vxassert(cf->FileNames.size() == cf->LastModified.size());
		bool changed = false;
		for (size_t i = 0; i < cf->FileNames.size() && i < cf->LastModified.size(); ++i)
		{
			uint32 date = CFile::getFileModificationDate(cf->FileNames[i]);
			if (date != cf->LastModified[i])
			{
				changed = true;
				cf->LastModified[i] = date;
			}
		}
		if (!changed)
			continue;
		try
		{
			cf->reparse(false);
		}
		catch (const EConfigFile& e)
		{
			if (files[index]) // not destroyed by a callback of its own read
				vxwarning("CF: Exception will re-read modified config file '%s': %s", cf->getFilename().c_str(),
				          e.what());
		}
	}
}

} // namespace VXMISC
