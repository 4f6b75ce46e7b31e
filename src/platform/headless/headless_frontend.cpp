// The headless front end.
