// The listener: what scripts and plug-ins print.
#include <cstdarg>
#include <cstdio>

#include "host/script.h"

void CharStream::puts(const char* s)
{
	if (s)
		_Text += s;
}

void CharStream::printf(const char* fmt, ...)
{
	va_list a;
	va_start(a, fmt);
	char small[512];
	va_list b;
	va_copy(b, a);
	int n = std::vsnprintf(small, sizeof(small), fmt, a);
	if (n >= 0 && size_t(n) < sizeof(small))
		_Text += small;
	else if (n >= 0)
	{
		std::string big(size_t(n) + 1, '\0');
		std::vsnprintf(big.data(), big.size(), fmt, b);
		big.resize(size_t(n));
		_Text += big;
	}
	va_end(b);
	va_end(a);
}

std::vector<std::string> CharStream::Lines() const
{
	std::vector<std::string> r;
	size_t start = 0;
	while (start < _Text.size())
	{
		size_t nl = _Text.find('\n', start);
		if (nl == std::string::npos)
		{
			r.push_back(_Text.substr(start));
			break;
		}
		r.push_back(_Text.substr(start, nl - start));
		start = nl + 1;
	}
	return r;
}

unsigned long thread_locals_index = 1;

CharStream& theListener()
{
	static CharStream* s = new CharStream;
	return *s;
}

void* TlsGetValue(unsigned long index)
{
	thread_local MAXScript_TLS tls{&theListener()};
	return index == thread_locals_index ? &tls : nullptr;
}
