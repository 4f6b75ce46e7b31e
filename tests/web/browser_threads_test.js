// browser_threads_test.js - the page's browser tests (browser_test.js) on
// the threaded page: served by tools/serve-web, whose cross-origin isolation
// headers give the page shared memory and so its drawing threads
//
//   node --test browser_threads_test.js     (as browser_test.js)
'use strict';

process.env.ROOMVIEW_PAGE_SERVER = 'serve-web';
require('./browser_test.js');
