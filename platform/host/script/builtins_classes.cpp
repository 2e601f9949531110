// Plug-in classes by script name.
#include <algorithm>

#include "script/values.h"

namespace HostScript
{
std::string scriptName(ClassDesc* d)
{
	std::string n = d->ClassName() ? d->ClassName() : "";
	std::replace(n.begin(), n.end(), ' ', '_');
	return n;
}

ClassDesc* pluginClass(const std::string& name)
{
	for (ClassDesc* d : ClassDirectory::Get().All())
		if (d->ClassName() && same(name, scriptName(d).c_str()))
			return d;
	return nullptr;
}
} // namespace HostScript
