// What the form-sheet fuzz targets share: inputs of several files, a scratch folder for the
// seed writers, the documents the writers make, and a walk that reads every value of a form.
#ifndef VYX_FUZZ_DORVAIN_H
#define VYX_FUZZ_DORVAIN_H

#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/dorvain/type.h"

namespace VYXFUZZ
{

// An input of several files: the parts, separated by NUL bytes (no sheet holds one); missing
// parts are empty.
std::vector<std::string> splitParts(const uint8_t* data, size_t size, size_t count);
std::string joinParts(const std::vector<std::string>& parts);

// Writes each named file in the working folder; removes them when it goes.
class CSheetFiles
{
public:
	void write(const std::string& name, const std::string& bytes);
	~CSheetFiles();

private:
	std::vector<std::string> _Names;
};

// A fresh folder made the working folder while the seed writers use it, then removed.
class CScratchFolder
{
public:
	CScratchFolder();
	~CScratchFolder();
	CScratchFolder(const CScratchFolder&) = delete;
	CScratchFolder& operator=(const CScratchFolder&) = delete;

private:
	std::string _Previous;
	std::string _Path;
};

// The file text of a sheet, as the sheet's writer makes it.
std::string typeText(const VXDORVAIN::CType& type);
std::string dfnText(VXDORVAIN::CFormDfn& dfn, const std::string& filename);
std::string formText(VXDORVAIN::CForm& form);

// A type of that kind, default and labels.
VXDORVAIN::CType makeType(VXDORVAIN::CType::TValueKind kind, const std::string& def,
                          const std::vector<std::pair<std::string, std::string>>& labels = {});

// Reads every node of a form as the tools do: each atom in every mode and as numbers, arrays
// element by element, structures member by member (absent members through the parents and
// defaults); the form's dependencies; then writes the form back.
void readWholeForm(VXDORVAIN::CForm& form);

} // namespace VYXFUZZ

#endif
