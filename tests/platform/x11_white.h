#pragma once

struct SDL_Window;

// A borderless white X window at that place; null without X.
SDL_Window* testWhiteWindow(int x, int y, int width, int height);
