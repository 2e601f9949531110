#include <algorithm>
#include <cstdio>

#include "host/mtl.h"

Texmap* MtlBase::GetSubTexmap(int i)
{
	return i >= 0 && size_t(i) < _Maps.size() ? _Maps[size_t(i)] : nullptr;
}

void MtlBase::SetSubTexmap(int i, Texmap* m)
{
	if (i < 0)
		return;
	if (size_t(i) >= _Maps.size())
		_Maps.resize(size_t(i) + 1, nullptr);
	_Maps[size_t(i)] = m;
}

Mtl* Mtl::GetSubMtl(int i)
{
	return i >= 0 && size_t(i) < _Subs.size() ? _Subs[size_t(i)] : nullptr;
}

void Mtl::SetSubMtl(int i, Mtl* m)
{
	if (i < 0)
		return;
	if (size_t(i) >= _Subs.size())
		_Subs.resize(size_t(i) + 1, nullptr);
	_Subs[size_t(i)] = m;
}

void BitmapTex::ReloadBitmapAndUpdate()
{
	++_Reloads;
	std::fprintf(stderr, "host: bitmap %s reloaded\n", _MapName.c_str());
}

BitmapTex* NewDefaultBitmapTex()
{
	return new BitmapTex;
}

void MtlBaseLib::Add(MtlBase* m)
{
	if (m && std::find(_Items.begin(), _Items.end(), m) == _Items.end())
		_Items.push_back(m);
}

void MtlBaseLib::Remove(MtlBase* m)
{
	_Items.erase(std::remove(_Items.begin(), _Items.end(), m), _Items.end());
}

int Bitmap::GetPixels(int x, int y, int n, BMM_Color_64* out)
{
	if (!out || x < 0 || y < 0 || x >= _W || y >= _H || n <= 0)
		return 0;
	n = std::min(n, _W - x);
	std::copy_n(_Pixels.begin() + (ptrdiff_t(y) * _W + x), n, out);
	return n;
}

int Bitmap::PutPixels(int x, int y, int n, const BMM_Color_64* in)
{
	if (!in || x < 0 || y < 0 || x >= _W || y >= _H || n <= 0)
		return 0;
	n = std::min(n, _W - x);
	std::copy_n(in, n, _Pixels.begin() + (ptrdiff_t(y) * _W + x));
	return n;
}
