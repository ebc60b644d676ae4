// ESLint over the page's scripts (scripts/test.sh runs it, from the
// project's own node_modules): the recommended rules and a few of style.
import js from '@eslint/js';
import globals from 'globals';

// What emscripten's output gives the page's scripts, and the page's own
// objects that the program's glue calls.
const emscripten = {
  Module: 'writable', HEAPU8: 'readonly', HEAP32: 'readonly', HEAPU32: 'readonly',
  HEAPF32: 'readonly', _malloc: 'readonly', _free: 'readonly', stringToUTF8: 'readonly',
  UTF8ToString: 'readonly', _prismatollo_type_named: 'readonly',
  _prismatollo_snapshot: 'readonly', PageProtocol: 'readonly',
};

const style = {
  'eqeqeq': 'error',
  'no-var': 'error',
  'prefer-const': 'error',
  'no-implicit-globals': 'off',
  'curly': ['error', 'multi-line'],
  'no-unused-vars': ['error', {args: 'none'}],
};

export default [
  {ignores: ['build*/**', 'node_modules/**']},
  js.configs.recommended,
  {
    files: ['host/web/web_page.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.browser, ...emscripten}},
    rules: style,
  },
  {
    // An emscripten JavaScript library: its functions join the program's glue.
    files: ['host/web/web_printer.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {...globals.browser, ...emscripten, mergeInto: 'readonly',
        LibraryManager: 'readonly', Page: 'readonly', Lpt1: 'readonly'},
    },
    rules: style,
  },
  {
    files: ['host/web/site/sw.js'],
    languageOptions: {sourceType: 'script', globals: globals.serviceworker},
    rules: style,
  },
];
