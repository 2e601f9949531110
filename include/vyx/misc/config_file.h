// Configuration files: typed variables read from text in the configuration language, with
// the chain of root files a file names in "RootConfigFilename".
#ifndef VX_CONFIG_FILE_H
#define VX_CONFIG_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CLog;

class CConfigFile
{
public:
	class CConfigVar
	{
	public:
		enum TValueType : sint32
		{
			TypeUnknown = 0,
			TypeInt = 1,
			TypeString = 2,
			TypeReal = 3
		};

		// Name of a type as messages write it.
		static const char* typeName(TValueType type);

		sint32 asInt(sint32 index = 0) const;
		double asDouble(sint32 index = 0) const;
		float asFloat(sint32 index = 0) const;
		std::string asString(sint32 index = 0) const;
		bool asBool(sint32 index = 0) const;

		void setAsInt(sint32 value, sint32 index = 0);
		void setAsDouble(double value, sint32 index = 0);
		void setAsFloat(float value, sint32 index = 0);
		void setAsString(const std::string& value, sint32 index = 0);

		void setAsInt(const std::vector<sint32>& values);
		void setAsDouble(const std::vector<double>& values);
		void setAsFloat(const std::vector<float>& values);
		void setAsString(const std::vector<std::string>& values);

		void forceAsInt(sint32 value);
		void forceAsDouble(double value);
		void forceAsString(const std::string& value);

		uint32 size() const;

		bool operator==(const CConfigVar& other) const;
		bool operator!=(const CConfigVar& other) const { return !(*this == other); }

		// Appends the values of other when both have the same known type.
		void add(const CConfigVar& other);

		// Reads of a setting written by hand, that refuse what the as* conversions would take amiss
		// (a list for one value, text that is no number, a fraction for an integer, a number
		// out of range): each throws EBadValue naming the file, line and variable.
		// An integer also out of min to max is refused.
		sint32 settingInt(sint32 min = INT32_MIN, sint32 max = INT32_MAX) const;
		double settingDouble() const;
		std::string settingString() const;
		// Exactly count values (a colour, a vector), each read as above.
		std::vector<sint32> settingInts(uint32 count, sint32 min = INT32_MIN, sint32 max = INT32_MAX) const;
		std::vector<double> settingDoubles(uint32 count) const;
		// "FILE, line N: " of the statement that set the variable; empty for one set by code.
		std::string where() const;

		std::string Name;
		TValueType Type = TypeUnknown;
		bool Root = false;
		bool IsArray = false;
		bool SetByCurrentFile = true;
		std::vector<sint32> IntValues;
		std::vector<double> RealValues;
		std::vector<std::string> StrValues;
		sint32 ValuesPerLine = 6;
		void (*Callback)(CConfigVar& var) = nullptr;
		// The file and line of the statement that set the variable (empty and 0 when set by code).
		std::string File;
		sint32 Line = 0;

	private:
		// Throws EBadSize when index does not address one of count values.
		void checkIndex(size_t count, sint32 index) const;
		void checkType(TValueType wanted) const;
		void checkSettingCount(uint32 count) const;
		double settingNumber(sint32 index, bool integer) const;
	};

	using TValueType = CConfigVar::TValueType;

	CConfigFile() = default;
	CConfigFile(const CConfigFile&) = delete;
	CConfigFile& operator=(const CConfigFile&) = delete;
	virtual ~CConfigFile();

	// Reads the file and its chain of root files (see reparse).
	void load(const std::string& fileName, bool lookupPaths = false);
	void reparse(bool lookupPaths = false);

	CConfigVar* findVar(const std::string& name);
	CConfigVar& getVar(const std::string& name);
	bool exists(const std::string& name);
	uint32 getVarCount() const { return uint32(Variables.size()); }
	// Null when i is not below the count.
	CConfigVar* getVarAt(uint32 i);
	CConfigVar* insertVar(const std::string& name, const CConfigVar& model);
	void clear();
	void resetVarTypes();

	// The main file; empty while nothing was loaded.
	const std::string& getFilename() const;
	bool isLoaded() const { return !FileNames.empty(); }

	// Writes the variables of the main file back to it (values only; root files' variables are
	// not written). The old file stays until the new one is complete.
	void save();
	// A summary and every variable, on the given log (the info log by default).
	void display(CLog* log);
	void display();
	// Rereads every configuration whose main or root files changed on disk, at most once per
	// CheckPeriod milliseconds (0: every call).
	static void checkConfigFiles();
	static void setCheckPeriod(uint32 milliseconds) { CheckPeriod = milliseconds; }

	void setCallback(void (*cb)());
	void setCallback(const std::string& varName, void (*cb)(CConfigVar& var));

	std::vector<std::string> UnknownNames;
	void (*FileCallback)() = nullptr;
	std::vector<CConfigVar> Variables;
	std::vector<std::string> FileNames;
	std::vector<uint32> LastModified;

	// Every loaded object not yet destroyed, in order of first load.
	static std::vector<CConfigFile*>* PolledFiles;
	static uint32 CheckPeriod;

private:
	// The main file of the last read started on this object (resolved), empty before the first:
	// reading that file again, the variables may hold that read's values.
	std::string _LastMainFile;
};

// Configuration errors.
struct EConfigFile : public Exception
{
	EConfigFile();

protected:
	// Sets the reason and logs it on the info log when asked.
	void setReason(const std::string& reason, bool logIt);
};

struct EBadType : public EConfigFile
{
	EBadType(const std::string& varName, sint32 varType, sint32 wantedType);
};

struct EBadSize : public EConfigFile
{
	EBadSize(const std::string& varName, sint32 varSize, sint32 varIndex);
};

// A setting that holds what its reader cannot take as written.
struct EBadValue : public EConfigFile
{
	EBadValue(const CConfigFile::CConfigVar& var, const std::string& problem);
};

struct EUnknownVar : public EConfigFile
{
	EUnknownVar(const std::string& fileName, const std::string& varName);
};

struct EParseError : public EConfigFile
{
	EParseError(const std::string& fileName, sint32 currentLine);
};

struct EFileNotFound : public EConfigFile
{
	// whyNotRead, when given, tells a file that is there but cannot be read.
	EFileNotFound(const std::string& fileName, const std::string& whyNotRead = std::string());
};

// A chain of root files that comes back to a file it already read.
struct ERootConfigCycle : public EConfigFile
{
	ERootConfigCycle(const std::string& fileName, const std::string& rootName);
};

} // namespace VXMISC

#endif
