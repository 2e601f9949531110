// What the form-sheet fuzz targets share.
#include "fuzz_dorvain.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "fuzz_target.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/rgba.h"

using namespace VXMISC;
using namespace VXDORVAIN;

namespace VYXFUZZ
{
namespace
{

// Bounds of the walk, so that one input stays quick.
constexpr uint32 MaxNodes = 512;
// A definition can hold itself, as the Kids entry in a form_dfn seed does, and the node budget
// alone would allow recursion hundreds of calls deep. The root is depth 0, so levels 0 to 32 are
// read.
constexpr uint32 MaxDepth = 32;

template <class F> std::string xmlText(F writeDocument)
{
	CMemStream s;
	{
		// The writer lives in an inner block so that it is flushed and destroyed before the buffer
		// is copied, while the stream it writes to outlives it.
		COXml output;
		output.init(&s, "1.0");
		writeDocument(output.getXmlDocument());
		output.flush();
	}
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

void readAtom(const UFormElm& atom)
{
	std::string text;
	for (UFormElm::TEvalMode mode : {UFormElm::EvalRaw, UFormElm::EvalDefinitions, UFormElm::EvalFull})
		atom.getValue(text, mode);
	sint32 i = 0;
	atom.getValue(i);
	uint8 b = 0;
	atom.getValue(b);
	double d = 0;
	atom.getValue(d);
	bool flag = false;
	atom.getValue(flag);
	CRGBA colour;
	atom.getValue(colour);
}

// The budget is passed by reference and shared by the whole walk, while depth belongs to each
// branch: a wide form runs out of the first, a deep one meets the second.
void readNode(const UFormElm& node, uint32 depth, uint32& budget)
{
	if (budget == 0 || depth > MaxDepth)
		return;
	--budget;
	if (node.isAtom())
	{
		readAtom(node);
		return;
	}
	if (node.isArray())
	{
		uint32 size = 0;
		node.getArraySize(size);
		for (uint32 i = 0; i < size && budget; ++i)
		{
			std::string text;
			node.getArrayNodeName(text, i);
			node.getArrayValue(text, i, UFormElm::EvalFull);
			const UFormElm* element = nullptr;
			if (node.getArrayNode(&element, i) && element)
				readNode(*element, depth + 1, budget);
		}
		return;
	}
	if (node.isStruct())
	{
		uint32 size = 0;
		node.getStructSize(size);
		std::string dfnName;
		node.getDfnName(dfnName);
		// The budget is unsigned. Testing it before each member keeps the decrement for an absent
		// member from wrapping round at 0.
		for (uint32 i = 0; i < size && budget; ++i)
		{
			std::string name;
			node.getStructNodeName(i, name);
			const UFormElm* member = nullptr;
			if (node.getStructNode(i, &member) && member)
				readNode(*member, depth + 1, budget);
			else if (!name.empty())
			{
				// Not in this form: from a parent form, or a default.
				--budget;
				std::string text;
				node.getValueByName(text, name.c_str(), UFormElm::EvalFull);
				sint32 value = 0;
				node.getValueByName(value, name.c_str());
			}
		}
	}
}

} // namespace

// The last part takes everything left, NUL bytes included: a NUL b NUL c with a count of 2 gives
// a, then b NUL c. With any data the count must be at least 1, since part 0 is where the first
// bytes go.
std::vector<std::string> splitParts(const uint8_t* data, size_t size, size_t count)
{
	std::vector<std::string> parts(count);
	size_t part = 0;
	for (size_t i = 0; i < size; ++i)
	{
		if (data[i] == 0 && part + 1 < count)
			++part;
		else
			parts[part] += char(data[i]);
	}
	return parts;
}

// Undoes splitParts for the same count, provided that no part but the last holds a NUL.
std::string joinParts(const std::vector<std::string>& parts)
{
	std::string joined;
	for (size_t i = 0; i < parts.size(); ++i)
	{
		if (i)
			joined += '\0';
		joined += parts[i];
	}
	return joined;
}

void CSheetFiles::write(const std::string& name, const std::string& bytes)
{
	writeFile(name, bytes);
	_Names.push_back(name);
}

CSheetFiles::~CSheetFiles()
{
	for (const std::string& name : _Names)
		std::remove(name.c_str());
}

CScratchFolder::CScratchFolder()
{
	// The process id and the serial together keep the names apart, between processes running at
	// once and between folders of one process.
	static uint32 serial = 0;
	_Previous = std::filesystem::current_path().string();
	_Path = (std::filesystem::temp_directory_path() /
	         ("vyx_fuzz_sheets_" + std::to_string(getpid()) + "_" + std::to_string(serial++)))
	            .string();
	std::filesystem::create_directories(_Path);
	std::filesystem::current_path(_Path);
}

CScratchFolder::~CScratchFolder()
{
	// The folder is left before it is removed, and the error_code overloads report a failure
	// without throwing, which a destructor must not do.
	std::error_code error;
	std::filesystem::current_path(_Previous, error);
	std::filesystem::remove_all(_Path, error);
}

std::string typeText(const CType& type)
{
	return xmlText([&](xmlDocPtr doc) { type.write(doc); });
}

std::string dfnText(CFormDfn& dfn, const std::string& filename)
{
	return xmlText([&](xmlDocPtr doc) { dfn.write(doc, filename); });
}

std::string formText(CForm& form)
{
	return xmlText([&](xmlDocPtr doc) { form.write(doc); });
}

CType makeType(CType::TValueKind kind, const std::string& def,
               const std::vector<std::pair<std::string, std::string>>& labels)
{
	// Bounds, increment and UIType keep what a new CType has; callers set them afterwards.
	CType type;
	type.Type = kind;
	type.Default = def;
	for (const auto& [label, value] : labels)
	{
		CType::CDefinition definition;
		definition.Label = label;
		definition.Value = value;
		type.Definitions.push_back(definition);
	}
	return type;
}

void readWholeForm(CForm& form)
{
	uint32 budget = MaxNodes;
	readNode(form.getRootNode(), 0, budget);
	std::set<std::string> dependencies;
	form.getDependencies(dependencies);
	for (uint32 i = 0; i < form.getParentCount(); ++i)
		(void)form.getParentFilename(i);
	// The bytes are thrown away; only the writing itself is exercised.
	CMemStream out;
	form.write(out);
}

} // namespace VYXFUZZ
