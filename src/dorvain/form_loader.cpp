// The form loader.
#include "vyx/dorvain/form_loader.h"

#include "dorvain_private.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

namespace
{

std::string cacheKey(const char* filename)
{
	return CFile::getFilename(toLower(std::string(filename)));
}

// Finds the file through the search paths (else as named) and opens it; false when it does not open.
bool openFile(CIFile& file, const char* filename)
{
	std::string path = CPath::lookup(filename, false, false, true);
	if (path.empty())
		path = filename;
	return file.open(path, false);
}

// Holds a loader-made object during its read without ever deleting it on the way out: a
// successfully loaded object keeps a count of 0 until someone takes it.
template <class T> class CReadGuard
{
public:
	explicit CReadGuard(T* object) : _Object(object) { ++_Object->StrongRefs; }
	~CReadGuard()
	{
		if (_Object)
			--_Object->StrongRefs;
	}
	CReadGuard(const CReadGuard&) = delete;
	CReadGuard& operator=(const CReadGuard&) = delete;

	// The read failed: the object is deleted unless something else still holds it.
	void discard()
	{
		T* object = _Object;
		_Object = nullptr;
		if (--object->StrongRefs == 0)
			delete object;
	}

private:
	T* _Object;
};

// Counts a read in progress for as long as it lasts.
struct CNesting
{
	uint32& Count;
	explicit CNesting(uint32& count) : Count(++count) {}
	~CNesting() { --Count; }
	CNesting(const CNesting&) = delete;
	CNesting& operator=(const CNesting&) = delete;
};

} // namespace

UFormLoader* UFormLoader::createLoader()
{
	return new CFormLoader;
}

void UFormLoader::releaseLoader(UFormLoader* loader)
{
	delete loader;
}

namespace
{
// Finds one cached object that nobody holds; null when there is none.
template <class T> T* findUnheld(std::map<std::string, VXMISC::CRefPtr<T>>& map)
{
	for (auto& entry : map)
		if (T* o = entry.second.get(); o && o->StrongRefs == 0)
			return o;
	return nullptr;
}
} // namespace

CFormLoader::~CFormLoader()
{
	// Forms that name each other as parents hold each other: the links that close such loops
	// become weak, so the loops nothing else holds go now and the others with their last holder.
	std::vector<CForm*> forms;
	for (auto& entry : _MapForm)
		if (CForm* form = entry.second.get())
			forms.push_back(form);
	CForm::breakParentLoops(forms);
	// Definitions that name each other (or themselves) as parents or sub-definitions likewise.
	std::vector<CFormDfn*> dfns;
	for (auto& entry : _MapFormDfn)
		if (CFormDfn* dfn = entry.second.get())
			dfns.push_back(dfn);
	CFormDfn::breakLoops(dfns);
	// Objects read but never held (a definition read for a form that then failed) would outlive
	// the loader unreachable: they go with it. Freeing one can free others, so look again each time.
	for (;;)
	{
		if (CForm* form = findUnheld(_MapForm))
			VXMISC::CSmartPtr<CForm> last(form);
		else if (CFormDfn* dfn = findUnheld(_MapFormDfn))
			VXMISC::CSmartPtr<CFormDfn> last(dfn);
		else if (CType* type = findUnheld(_MapType))
			VXMISC::CSmartPtr<CType> last(type);
		else
			break;
	}
}

UType* CFormLoader::loadFormType(const char* filename)
{
	return loadType(filename);
}

CType* CFormLoader::loadType(const char* filename)
{
	if (!filename)
		filename = "";
	std::string key = cacheKey(filename);
	TTypeMap::iterator it = _MapType.find(key);
	if (it != _MapType.end() && it->second.get())
		return it->second.get();

	CType* type = new CType;
	CReadGuard<CType> guard(type);
	try
	{
		CIFile file;
		if (!openFile(file, filename))
		{
			warning(false, "loadType", "Can't open the form file (%s).", filename);
			guard.discard();
			return nullptr;
		}
		CIXml read;
		read.init(file);
		type->read(read.getRootNode());
	}
	catch (const Exception& e)
	{
		warning(false, "loadType", "Error while loading the form (%s): %s", filename, e.what());
		guard.discard();
		return nullptr;
	}
	_MapType[key] = type;
	return type;
}

CFormDfn* CFormLoader::loadFormDfn(const char* filename)
{
	if (!filename)
		filename = "";
	std::string key = cacheKey(filename);
	TFormDfnMap::iterator it = _MapFormDfn.find(key);
	if (it != _MapFormDfn.end() && it->second.get())
		return it->second.get();

	if (_DfnNesting >= MaxNesting)
	{
		warning(false, "loadFormDfn", "Can't read the dfn file (%s): the definitions nest deeper than %u files.",
		        filename, uint32(MaxNesting));
		return nullptr;
	}
	CFormDfn* dfn = new CFormDfn;
	_MapFormDfn[key] = dfn;
	CReadGuard<CFormDfn> guard(dfn);

	// A failed definition may already be held by others of its loop of references: it releases
	// what it holds, so that the loop falls apart, and lives on, emptied, while still held.
	auto drop = [&]()
	{
		_MapFormDfn.erase(key);
		dfn->clear();
		guard.discard();
	};

	try
	{
		CIFile file;
		if (!openFile(file, filename))
		{
			warning(false, "loadFormDfn", "Can't open the form file (%s).", filename);
			drop();
			return nullptr;
		}
		CIXml read;
		read.init(file);
		CNesting nesting(_DfnNesting);
		dfn->read(read.getRootNode(), *this, filename);
	}
	catch (const Exception& e)
	{
		warning(false, "loadFormDfn", "Error while loading the form (%s): %s", filename, e.what());
		drop();
		return nullptr;
	}
	return dfn;
}

CForm* CFormLoader::loadForm(const char* filename)
{
	if (!filename)
		filename = "";
	std::string key = cacheKey(filename);
	TFormMap::iterator it = _MapForm.find(key);
	if (it != _MapForm.end() && it->second.get())
		return it->second.get();

	CForm* form = new CForm;
	_MapForm[key] = form;
	CReadGuard<CForm> guard(form);
	auto drop = [&]()
	{
		_MapForm.erase(key);
		guard.discard();
	};

	try
	{
		std::string name = CFile::getFilename(filename);
		std::string::size_type point = name.rfind('.');
		if (point == std::string::npos)
		{
			warning(false, "loadForm", "Form name is invalid (%s). It should have the extension of its DFN type.",
			        name.c_str());
			drop();
			return nullptr;
		}
		std::string dfnName = name.substr(point + 1) + ".dfn";

		// Not held here: a definition that loaded stays cached whatever becomes of the form.
		CFormDfn* dfn = loadFormDfn(dfnName.c_str());
		if (!dfn)
		{
			warning(false, "loadForm", "Can't open the dfn file (%s).", dfnName.c_str());
			drop();
			return nullptr;
		}

		CIFile file;
		if (!openFile(file, filename))
		{
			warning(false, "loadForm", "Can't open the form file (%s).", filename);
			drop();
			return nullptr;
		}
		CIXml read;
		read.init(file);
		CNesting nesting(_FormNesting);
		form->read(read.getRootNode(), *this, dfn, filename);
	}
	catch (const Exception& e)
	{
		warning(false, "loadForm", "Error while loading the form (%s): %s", filename, e.what());
		drop();
		return nullptr;
	}
	return form;
}

void CFormLoader::warning(bool exception, const char* function, const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CFormLoader::%s) : %s", function, message);
}

} // namespace VXDORVAIN
