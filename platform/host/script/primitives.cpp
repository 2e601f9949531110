// The primitives plug-ins register, by script name.
#include <algorithm>
#include <strings.h>

#include "host/script.h"

namespace
{
std::vector<Primitive*>& primitives()
{
	static std::vector<Primitive*> p;
	return p;
}
} // namespace

Primitive::Primitive(const char* name, PrimitiveFn fn, int flags) : _Name(name), _Fn(fn), _Flags(flags)
{
	primitives().push_back(this);
}

Primitive::~Primitive()
{
	auto& p = primitives();
	p.erase(std::remove(p.begin(), p.end(), this), p.end());
}

Primitive* Primitive::Find(const std::string& name)
{
	// Script names are not case-sensitive; the first registered wins.
	for (Primitive* p : primitives())
		if (strcasecmp(p->_Name, name.c_str()) == 0)
			return p;
	return nullptr;
}

std::vector<std::string> Primitive::Names()
{
	std::vector<std::string> n;
	for (Primitive* p : primitives())
		n.emplace_back(p->_Name);
	return n;
}
