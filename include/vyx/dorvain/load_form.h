// Packed sheets: the records built from every sheet of some kinds, cached in one binary file that
// is brought up to date with the sheets that changed.
//
// A record type T provides: default construction and copy; readDorvain(CSmartPtr<UForm> &form,
// const std::string &sheetName); serial(IStream &); static uint32 packedSheetVersion;
// onSheetRemoved().
#ifndef VX_DORVAIN_LOAD_FORM_H
#define VX_DORVAIN_LOAD_FORM_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/dorvain/u_form.h"
#include "vyx/dorvain/u_form_loader.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/log.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/time_vx.h"

// The first two words of a packed sheet file: "PKSH" with 'P' in the high byte, and the format.
extern const VXMISC::uint32 PackedSheetHeader;
// loadForm() refuses a packed file whose second word differs from this one. With updateFromSheets
// set, such a file is then rebuilt from the sheets; without it, the container is left empty.
extern const VXMISC::uint32 PackedSheetVersion;

namespace VXDORVAIN
{

// The progress line of a recompute: j of count done, elapsed milliseconds since the start.
std::string packedSheetProgress(VXMISC::uint32 j, VXMISC::uint32 count, VXMISC::sint64 elapsed);

} // namespace VXDORVAIN

// Fills the container in stages: read the packed file, compare file dates, reload the stale
// sheets, drop the records of vanished sheets, and write the packed file again if anything
// changed. With updateFromSheets off it stops after the first stage, so the container holds what
// the packed file gave, or nothing if reading failed. Reading and writing must keep the same field
// order, since the stream is positional.
template <class T>
void loadForm(const std::vector<std::string>& extensions, const std::string& packedFilename,
              std::map<std::string, T>& container, bool updateFromSheets = true, bool fatalIfUnreadable = true)
{
	using namespace VXMISC;
	using namespace VXDORVAIN;
	vxassert(packedFilename.find(".packed_sheets") != std::string::npos);

	// Named with its folder, the packed file is that folder's, also before it is first written:
	// another of its name on the search paths is not it.
	std::string packedPath =
	    CFile::getPath(packedFilename).empty() ? CPath::lookup(packedFilename, false, false, true) : std::string();
	// If the search finds nothing, the name is used as given: opening it for reading may then
	// fail, which leads to a full rebuild, and the write step creates the file at that place.
	if (packedPath.empty())
		packedPath = packedFilename;

	// Each dependency list holds indices into this dictionary, and dependencyDates runs parallel
	// to it. With the dictionary {a.typ, b.dfn}, a list {1} means that the sheet depends on b.dfn.
	std::vector<std::string> dictionary;
	std::map<std::string, uint32> dictionaryIndex;
	std::map<std::string, std::vector<uint32>> dependencies;
	std::vector<uint32> dependencyDates;

	try
	{
		CIFile input;
		input.setCacheFileOnOpen(true);
		input.open(packedPath);
		vxinfo("loadForm(): Loading packed file '%s'", packedFilename.c_str());

		uint32 header = 0, format = 0;
		input.serial(header);
		if (header != PackedSheetHeader)
			throw EInvalidDataStream(input, "Invalid data format");
		input.serial(format);
		if (format != PackedSheetVersion)
			throw EInvalidDataStream(input, "Invalid data format");
		input.serialVersion(0);

		uint32 blockSize = 0;
		input.serial(blockSize);
		// The dependency block matters just for the date check, so it is parsed when sheets will
		// be compared and skipped as a whole otherwise.
		if (updateFromSheets)
		{
			uint32 count = 0;
			input.serial(count);
			for (uint32 i = 0; i < count; ++i)
			{
				std::string name;
				input.serial(name);
				dictionary.push_back(name);
			}
			uint32 entries = 0;
			input.serial(entries);
			for (uint32 i = 0; i < entries; ++i)
			{
				std::string sheet;
				input.serial(sheet);
				uint32 n = 0;
				input.serial(n);
				std::vector<uint32>& list = dependencies[sheet];
				// If a sheet's name occurs twice in the block, the later list replaces the earlier
				// one instead of adding to it.
				list.clear();
				for (uint32 d = 0; d < n; ++d)
				{
					uint32 index = 0;
					input.serial(index);
					// The check step uses these indices on dictionary and dependencyDates without
					// testing them again, so a bad one has to be stopped here.
					if (index >= dictionary.size())
						throw EInvalidDataStream(input, "Dependency index past the dictionary");
					list.push_back(index);
				}
			}
		}
		else if (blockSize != 0)
		{
			uint32 size = input.getStreamSize();
			sint32 pos = input.getPos();
			// The position is compared with the size first, so that the unsigned subtraction
			// cannot wrap. With a size of 200 and a position of 50, a block of 150 passes and one
			// of 151 is refused.
			if (pos < 0 || uint32(pos) > size || blockSize > size - uint32(pos))
				throw EInvalidDataStream(input, "Dependency block past the end of the file");
			input.seek(sint32(blockSize), IStream::current);
		}

		uint32 sheetCount = 0, recordVersion = 0;
		input.serial(sheetCount);
		input.serial(recordVersion);
		// Raising T::packedSheetVersion when the layout written by T::serial() changes makes older
		// files fail here, before one of their records is read with the wrong layout.
		if (recordVersion != T::packedSheetVersion)
			throw Exception("The packed sheet version in stream is different of the code");

		container.clear();
		uint32 records = 0;
		input.serial(records);
		for (uint32 i = 0; i < records; ++i)
		{
			std::string sheet;
			input.serial(sheet);
			T& record = container[sheet];
			record.serial(input);
		}
		input.close();
	}
	catch (const Exception& e)
	{
		// Nothing of a damaged file is kept: the rebuild starts from the sheets alone.
		container.clear();
		dictionary.clear();
		dependencies.clear();
		if (!updateFromSheets)
		{
			if (fatalIfUnreadable)
				vxerror("loadForm(): Exception during reading the packed file and can't reconstruct them (%s)",
				        e.what());
			else
				vxinfo("loadForm(): Exception during reading the packed file and can't reconstruct them (%s)",
				       e.what());
			return;
		}
		vxinfo("loadForm(): Exception during reading the packed file, I'll reconstruct it (%s)", e.what());
	}

	if (!updateFromSheets)
	{
		vxinfo("Don't update the packed sheet with real sheet");
		return;
	}

	// Check step.
	dependencyDates.resize(dictionary.size());
	for (size_t i = 0; i < dictionary.size(); ++i)
	{
		std::string path = CPath::lookup(dictionary[i], false, false, true);
		if (!path.empty())
			dependencyDates[i] = CFile::getFileModificationDate(path);
		else
		{
			vxdebug("Can't find dependent file %s !", dictionary[i].c_str());
			// The highest date counts as newer than the packed file, so the sheets that list this
			// file are read again. Their new lists leave it out if it still cannot be found.
			dependencyDates[i] = 0xFFFFFFFF;
		}
	}

	std::vector<std::string> sheetNames;
	for (const std::string& extension : extensions)
		CPath::listFilesByExtension(extension, sheetNames);
	// When no sheet of these kinds is found, the records from the packed file stay in the
	// container: neither the removal step nor the write step runs.
	if (sheetNames.empty())
		return;

	// Every record starts out marked for removal, and the loop below clears the mark of each
	// listed sheet whose path is found. What is still marked afterwards has lost its sheet.
	std::map<std::string, bool> sheetToRemove;
	for (const auto& entry : container)
		sheetToRemove[entry.first] = true;

	// Date 0 stands for a packed file that does not exist yet.
	uint32 packedDate = CFile::fileExists(packedPath) ? CFile::getFileModificationDate(packedPath) : 0;

	std::vector<uint32> neededToRecompute;
	for (uint32 k = 0; k < sheetNames.size(); ++k)
	{
		std::string path = CPath::lookup(sheetNames[k], false, false, true);
		if (path.empty())
			continue;
		sheetToRemove[sheetNames[k]] = false;
		// The comparison is strict: with a packed date of 1000, a sheet dated 1000 keeps its
		// record and one dated 1001 is read again. A sheet without a record is read whatever its
		// date.
		if (CFile::getFileModificationDate(path) > packedDate || container.find(sheetNames[k]) == container.end())
		{
			neededToRecompute.push_back(k);
			continue;
		}
		const auto listed = dependencies.find(sheetNames[k]);
		if (listed == dependencies.end())
		{
			// A damaged file: a record whose dependencies it does not list cannot be trusted.
			vxinfo("loadForm(): %s has no dependency list in the packed file, read again", sheetNames[k].c_str());
			neededToRecompute.push_back(k);
			continue;
		}
		const std::vector<uint32>& list = listed->second;
		for (uint32 index : list)
		{
			if (dependencyDates[index] > packedDate)
			{
				vxdebug("Dependency on %s for %s not up to date !", dictionary[index].c_str(), sheetNames[k].c_str());
				neededToRecompute.push_back(k);
				// One newer dependency is enough; going on could queue the same sheet twice.
				break;
			}
		}
	}
	vxinfo("%d sheets checked, %d need to be recomputed", int(sheetNames.size()), int(neededToRecompute.size()));

	// Recompute step.
	bool changed = false;
	sint64 start = CTime::getLocalTime();
	sint64 lastReport = start;
	CSmartPtr<UForm> form;
	UFormLoader* loader = nullptr;
	const char* const filter = "CFormLoader: Can't open the form file";
	for (uint32 j = 0; j < neededToRecompute.size(); ++j)
	{
		const std::string& sheet = sheetNames[neededToRecompute[j]];
		sint64 now = CTime::getLocalTime();
		// At most one progress line is written per 5000 ms, and none while j is 0, because no
		// sheet has been handled yet.
		if (now > lastReport + 5000)
		{
			lastReport = now;
			if (j > 0)
				vxinfo("%s", packedSheetProgress(j, uint32(neededToRecompute.size()), lastReport - start).c_str());
		}
		// The loader and its log filter are set up at the first stale sheet, so a run with nothing
		// to recompute creates neither. The cleanup below tests the same pointer to undo both
		// together.
		if (!loader)
		{
			WarningLog->addNegativeFilter(filter);
			loader = UFormLoader::createLoader();
		}
		form = loader->loadForm(sheet.c_str());
		// A form that does not load leaves an earlier record of its sheet as it was, and does not
		// by itself cause a write.
		if (!form)
			continue;
		std::set<std::string> dependFiles;
		form->getDependencies(dependFiles);
		vxassert(dependFiles.find(sheet) != dependFiles.end());
		// The sheet's own date is compared directly in the check step, so its name is not needed
		// in its list.
		dependFiles.erase(sheet);
		std::vector<uint32> list;
		for (const std::string& name : dependFiles)
		{
			std::string path = CPath::lookup(name, false, false, true);
			if (path.empty())
				continue;
			std::string file = CFile::getFilename(path);
			auto found = dictionaryIndex.find(file);
			if (found == dictionaryIndex.end())
			{
				// The index is taken before the name is appended: with three names in the
				// dictionary, the new one gets index 3, which is where push_back() then puts it.
				found = dictionaryIndex.insert(std::make_pair(file, uint32(dictionary.size()))).first;
				dictionary.push_back(file);
			}
			list.push_back(found->second);
		}
		dependencies[sheet] = list;
		// A sheet without a record gets a default-constructed one here. An existing record is read
		// over in place, so readDorvain() has to cope with fields that still hold earlier values.
		container[sheet].readDorvain(form, sheet);
		changed = true;
	}
	vxinfo("%d seconds to recompute %d sheets", uint32((CTime::getLocalTime() - start) / 1000),
	       int(neededToRecompute.size()));
	// Lets go of the last form before the loader that returned it is released.
	form = nullptr;
	if (loader)
	{
		UFormLoader::releaseLoader(loader);
		WarningLog->removeFilter(filter);
	}

	// Removal step.
	for (const auto& mark : sheetToRemove)
	{
		if (!mark.second)
			continue;
		auto it = container.find(mark.first);
		if (it != container.end())
		{
			// The record is told while it is still in the container, as the erase destroys it.
			it->second.onSheetRemoved();
			container.erase(it);
		}
		changed = true;
		dependencies.erase(mark.first);
	}

	// Write step, through a temporary file that replaces the packed file only when complete.
	if (!changed)
		return;
	try
	{
		COFile output;
		if (!output.open(packedPath, false, false, true))
			throw Exception("Can't open the packed file '%s' for writing", packedPath.c_str());
		uint32 header = PackedSheetHeader, format = PackedSheetVersion;
		output.serial(header);
		output.serial(format);
		output.serialVersion(0);
		sint32 sizePos = output.getPos();
		// A placeholder: the size is known once the dictionary and the lists are written, and is
		// filled in afterwards.
		uint32 blockSize = 0;
		output.serial(blockSize);
		uint32 count = uint32(dictionary.size());
		output.serial(count);
		for (std::string& name : dictionary)
			output.serial(name);
		uint32 entries = uint32(dependencies.size());
		output.serial(entries);
		for (auto& entry : dependencies)
		{
			// Map keys are const, while serial() works on a variable it can also read into, so the
			// name is copied first.
			std::string sheet = entry.first;
			output.serial(sheet);
			uint32 n = uint32(entry.second.size());
			output.serial(n);
			for (uint32 index : entry.second)
				output.serial(index);
		}
		sint32 endPos = output.getPos();
		// The 4 bytes of the size word are not counted. With the word at offset 10 and the block
		// ending at 114, the size is 100, which is what a reader standing just after the word has
		// to skip.
		blockSize = uint32(endPos - sizePos - 4);
		output.seek(sizePos, IStream::begin);
		output.serial(blockSize);
		// Without this return to the end, the sheet count would overwrite the start of the
		// dependency block.
		output.seek(endPos, IStream::begin);
		uint32 sheetCount = uint32(sheetNames.size());
		output.serial(sheetCount);
		uint32 recordVersion = T::packedSheetVersion;
		output.serial(recordVersion);
		uint32 records = uint32(container.size());
		output.serial(records);
		for (auto& entry : container)
		{
			std::string sheet = entry.first;
			output.serial(sheet);
			entry.second.serial(output);
		}
		output.close();
	}
	catch (const Exception& e)
	{
		// A failed save is just logged, and the caller still gets the complete container.
		vxinfo("loadForm(): Exception during saving the packed file, it will be recreated next launch (%s)", e.what());
	}
}

// Convenience form for a single extension, passed on as a list of one.
template <class T>
void loadForm(const std::string& extension, const std::string& packedFilename, std::map<std::string, T>& container,
              bool updateFromSheets = true, bool fatalIfUnreadable = true)
{
	std::vector<std::string> extensions(1, extension);
	loadForm(extensions, packedFilename, container, updateFromSheets, fatalIfUnreadable);
}

#endif
