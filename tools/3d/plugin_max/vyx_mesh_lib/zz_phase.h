/*
 * Prints to stderr the milliseconds between an object's creation and its destruction, under a
 * label whose text must outlive the object.
 */
#pragma once
#include <chrono>
#include <cstdio>
struct SPhaseT
{
	const char* N;
	std::chrono::steady_clock::time_point T = std::chrono::steady_clock::now();
	~SPhaseT()
	{
		std::fprintf(stderr, "PHASE %-24s %8.2f ms\n", N,
		             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T).count());
	}
};
