namespace flash {}
